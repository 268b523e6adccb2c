// The conversion run: names, opens, converts and closes, and reports.
#include "cli/run.h"

#include "cli/output_name.h"
#include "cli/pipeline.h"
#include "cli/platform.h"
#include "cli/read_ahead.h"
#include "cli/usage.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/byte_stream.h"

namespace cli {
namespace {

void RefuseSameName(const std::string& output) {
  platform::WriteErr("Input and output filenames (" + output +
                     ") are the same.");
}

enum class Next {
  kGoOn,  // on to the next argument
  kFail,  // end the run with exit status 1
};

// A day file as a byte source: its bytes up to the length it had when it
// was opened (the length its record count is printed from), or fewer where
// it was cut shorter meanwhile.
struct DayFileSource {
  platform::InputFile* file;
  uint64_t left;
};

int64_t ReadDayFile(void* context, uint8_t* dst, size_t size) {
  auto* source = static_cast<DayFileSource*>(context);
  if (source->left == 0) return 0;
  if (size > source->left) size = static_cast<size_t>(source->left);
  const int64_t n = platform::ReadInput(source->file, dst, size);
  if (n > 0) source->left -= static_cast<uint64_t>(n);
  return n;
}

bool WriteTableBytes(void* output, const char* data, size_t size) {
  return platform::WriteOutput(static_cast<platform::OutputFile*>(output),
                               data, size);
}

bool SealTable(void* output, const char* header_line, size_t size) {
  return platform::SealOutput(static_cast<platform::OutputFile*>(output),
                              header_line, size);
}

// A failure's message on standard output, as scripts read it, then one line
// on standard error that says why, in the system's words (none where the
// system said nothing).
void Report(const std::string& message, const std::string& name, int error) {
  platform::WriteOut(message + name + "\n");
  if (error == 0) return;
  platform::WriteErr("ReadZemlo: " + name + ": " +
                     platform::ReasonText(error) + "\n");
}

// One day file to convert: its name as given, the open input and its byte
// source, its table's name, and whether a table that cannot be made ends
// the run.
struct Conversion {
  const std::string& input_name;
  platform::InputFile* input;
  DayFileSource* source;
  const std::string& output_name;
  bool must_create;
};

// Drops the table of `c`, which CreateOutput refused for `error`, and
// reports it; returns how the run goes on.
Next DropUnopened(const Conversion& c, Pipeline* pipeline, int error) {
  DropTable(pipeline);
  if (error == platform::kIsInput) {
    // A link, a second hard link or a case-folded name: the day file
    // being read, which is left as it is.
    RefuseSameName(c.output_name);
    return Next::kFail;
  }
  Report("can't open file ", c.output_name, error);
  return c.must_create ? Next::kFail : Next::kGoOn;
}

// Writes the rows of the table begun in `pipeline` into the pending
// `output`; an earlier table written over in place that runs out of room
// is emptied and written again from its input's start.
dayfile::ConvertResult WriteRows(const Conversion& c, Pipeline* pipeline,
                                 platform::OutputFile* output) {
  const dayfile::ByteSink sink{
      WriteTableBytes, output,
      platform::OutputRewritable(output) ? SealTable : nullptr};
  dayfile::ConvertResult result = WriteTable(pipeline, sink);
  if (result == dayfile::ConvertResult::kWriteFailed &&
      platform::RewindInput(c.input) &&
      platform::EmptyToWriteAgain(output)) {
    const uint64_t size = platform::InputSize(c.input);
    *c.source = {c.input, size};
    BeginTable(pipeline, dayfile::ByteSource{ReadDayFile, c.source}, size);
    result = WriteTable(pipeline, sink);
  }
  return result;
}

// Writes the table and closes it: kept when whole, else discarded (removed,
// or cut to nothing where it cannot be) and reported.
Next WriteAndClose(const Conversion& c, Pipeline* pipeline,
                   platform::OutputFile* output) {
  const dayfile::ConvertResult result = WriteRows(c, pipeline, output);
  if (result == dayfile::ConvertResult::kDone) {
    const int error = platform::KeepOutput(output);
    if (error == 0) return Next::kGoOn;
    Report("can't write file ", c.output_name, error);
    return Next::kFail;
  }
  // A half-written table must not pass for a whole one.
  const int error = platform::OutputError(output);
  platform::DiscardOutput(output);
  if (result == dayfile::ConvertResult::kReadFailed) {
    Report("can't read file ", c.input_name, platform::InputError(c.input));
  } else {
    Report("can't write file ", c.output_name, error);
  }
  return Next::kFail;
}

// Converts `c`, its table opened once its first pieces are read and being
// formatted. For a named input, args[n], `ahead` (or null) reads ahead the
// inputs to come.
Next Convert(const Conversion& c, Pipeline* pipeline, ReadAhead* ahead,
             size_t n) {
  const std::string& console =
      BeginTable(pipeline, dayfile::ByteSource{ReadDayFile, c.source},
                 platform::InputSize(c.input));
  if (ahead != nullptr) ReadAheadOf(ahead, n, platform::InputCameCold(c.input));
  if (InputReadSoFar(pipeline) == InputRead::kFailed) {
    // Judged before its table is touched: an earlier table stays as it was.
    DropTable(pipeline);
    Report("can't read file ", c.input_name, platform::InputError(c.input));
    return Next::kFail;
  }
  int error = 0;
  platform::OutputFile* output =
      platform::CreateOutput(c.output_name, c.input, &error);
  if (output == nullptr) return DropUnopened(c, pipeline, error);
  if (!console.empty()) platform::WriteOut(console);
  return WriteAndClose(c, pipeline, output);
}

// Converts the open `input` into `output_name`, then closes the input.
Next ConvertInto(const std::string& input_name, platform::InputFile* input,
                 const std::string& output_name, bool must_create,
                 Pipeline* pipeline, ReadAhead* ahead, size_t n) {
  DayFileSource source = {input, platform::InputSize(input)};
  const Next next = Convert({input_name, input, &source, output_name,
                             must_create},
                            pipeline, ahead, n);
  platform::CloseInput(input);
  return next;
}

int ConvertDefaultFile(Pipeline* pipeline) {
  int error = 0;
  platform::InputFile* input = platform::OpenInput(kDefaultInput, &error);
  if (input == nullptr) return 0;
  const std::string input_name = kDefaultInput;
  const std::string output_name = kDefaultOutput;
  const Next next = ConvertInto(input_name, input, output_name, false,
                                pipeline, nullptr, 0);
  return next == Next::kFail ? 1 : 0;
}

// Converts args[n] for n from the last to 1.
int ConvertNamed(const std::vector<std::string>& args, Pipeline* pipeline,
                 ReadAhead* ahead) {
  for (size_t n = args.size() - 1; n >= 1; --n) {
    const std::string& input_name = args[n];
    platform::WriteOut(input_name + "\n");
    std::string output_name = input_name;
    if (!ChangeExtension(&output_name, "csv")) {
      RefuseSameName(output_name);
      return 1;
    }
    int error = 0;
    platform::InputFile* input = platform::OpenInput(input_name, &error);
    if (input == nullptr) {
      Report("can't open file ", input_name, error);
      continue;
    }
    if (ConvertInto(input_name, input, output_name, true, pipeline, ahead,
                    n) == Next::kFail) {
      return 1;
    }
  }
  return 0;
}

int ConvertEach(const std::vector<std::string>& args, Pipeline* pipeline) {
  ReadAhead* ahead = MakeReadAhead(&args);
  const int status = ConvertNamed(args, pipeline, ahead);
  FreeReadAhead(ahead);
  return status;
}

int Run(const std::vector<std::string>& args, Pipeline* pipeline) {
  if (args.size() < 2) {
    platform::WriteOut(kUsage);
    platform::WaitForKey();
    return ConvertDefaultFile(pipeline);
  }
  return ConvertEach(args, pipeline);
}

}  // namespace

int RunReadZemlo(const std::vector<std::string>& args) {
  // A text asked for instead of a conversion: nothing is opened, and no
  // thread started.
  switch (WhatIsAsked(args)) {
    case Asked::kHelp:
      platform::WriteOut(HelpText());
      return 0;
    case Asked::kVersion:
      platform::WriteOut(VersionText());
      return 0;
    case Asked::kConversion:
      break;
  }
  // The one decision on threads: a worker formats pieces beside the main
  // thread only where a second processor can run it. And the one on
  // vectors: the widest this processor has.
  PipelineShape shape = kToolShape;
  shape.worker = platform::UsableProcessors() > 1;
  Pipeline* pipeline = MakePipeline(shape, dayfile::BestKernels());
  const int status = Run(args, pipeline);
  FreePipeline(pipeline);
  return status;
}

}  // namespace cli
