// The conversion run: names, opens, converts and closes, and reports.
#include "cli/run.h"

#include "cli/output_name.h"
#include "cli/pipeline.h"
#include "cli/platform.h"
#include "cli/read_ahead.h"
#include "dayfile/kernels/batch_kernels.h"
#include "dayfile/byte_stream.h"

namespace cli {
namespace {

void Print(const std::string& text) { platform::WriteOut(text); }

void RefuseSameName(const std::string& output) {
  platform::WriteErr("Input and output filenames (" + output +
                     ") are the same.");
}

enum class Next {
  kGoOn,  // on to the next argument
  kFail,  // end the run with exit status 1
};

// A day file as a byte source: its bytes up to the length it had when it
// was opened, the length its record count is printed from. Once they have
// come, the end costs no system call to learn; a file cut shorter meanwhile
// ends where its bytes do.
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

// One line on standard error after a failure's message, for the person
// reading it: why, in the system's words. The message itself stays as it
// was, on standard output, where scripts read it.
void PrintReason(const std::string& name, int error) {
  if (error == 0) return;  // nothing the system said
  platform::WriteErr("ReadZemlo: " + name + ": " + platform::ReasonText(error) +
                     "\n");
}

// Converts the open `input` into a table named `output_name`, which it
// creates, writes and closes. It closes the input too, as soon as it can: a
// table read whole with its first pieces (every real day file) lets go of
// its input once the output is made, while its rows are still being
// formatted. `must_create` says whether an output that cannot be created
// ends the run. For a named input, args[n], `ahead` reads ahead the inputs
// to come.
Next ConvertInto(const std::string& input_name, platform::InputFile* input,
                 const std::string& output_name, bool must_create,
                 Pipeline* pipeline, ReadAhead* ahead = nullptr, size_t n = 0) {
  // The header and the first pieces are read, and formatting begins, while
  // the output is checked and created.
  DayFileSource source = {input, input->size};
  const std::string& console = BeginTable(
      pipeline, dayfile::ByteSource{ReadDayFile, &source}, input->size);
  if (ahead != nullptr) ReadAheadOf(ahead, n, input->cold);
  const InputRead read = InputReadSoFar(pipeline);
  if (read == InputRead::kFailed) {
    // Judged before its table is touched: an earlier table stays as it was.
    platform::CloseInput(input);
    DropTable(pipeline);
    Print("can't read file " + input_name + "\n");
    PrintReason(input_name, input->error);
    return Next::kFail;
  }
  platform::OutputFile output;
  const platform::Created created =
      platform::CreateOutput(output_name, *input, &output);
  if (created != platform::Created::kYes || read == InputRead::kWhole) {
    platform::CloseInput(input);
  }
  switch (created) {
    case platform::Created::kYes:
      break;
    case platform::Created::kIsInput:
      // A link, a second hard link or a case-folded name: the day file
      // being read, which is left as it is.
      DropTable(pipeline);
      RefuseSameName(output_name);
      return Next::kFail;
    case platform::Created::kFailed:
      DropTable(pipeline);
      Print("can't open file " + output_name + "\n");
      PrintReason(output_name, output.error);
      return must_create ? Next::kFail : Next::kGoOn;
  }
  if (!console.empty()) Print(console);
  const dayfile::ConvertResult result = WriteTable(
      pipeline, dayfile::ByteSink{WriteTableBytes, &output,
                                  output.rewritable ? SealTable : nullptr});
  if (read != InputRead::kWhole) platform::CloseInput(input);
  if (result == dayfile::ConvertResult::kDone &&
      platform::CloseOutput(&output)) {
    platform::KeepOutput();
    return Next::kGoOn;
  }
  // A half-written table must not pass for a whole one: removed, or cut
  // through its handle while that is still open.
  platform::RemoveOutput();
  if (result != dayfile::ConvertResult::kDone) platform::CloseOutput(&output);
  if (result == dayfile::ConvertResult::kReadFailed) {
    Print("can't read file " + input_name + "\n");
    PrintReason(input_name, input->error);
  } else {
    Print("can't write file " + output_name + "\n");
    PrintReason(output_name, output.error);
  }
  return Next::kFail;
}

int ConvertDefaultFile(Pipeline* pipeline) {
  platform::InputFile input;
  if (!platform::OpenInput(kDefaultInput, &input)) return 0;
  const Next next = ConvertInto(kDefaultInput, &input, kDefaultOutput,
                                /*must_create=*/false, pipeline);
  return next == Next::kFail ? 1 : 0;
}

// Converts args[n] for n from the last to 1.
int ConvertNamed(const std::vector<std::string>& args, Pipeline* pipeline,
                 ReadAhead* ahead) {
  for (size_t n = args.size() - 1; n >= 1; --n) {
    const std::string& input_name = args[n];
    Print(input_name + "\n");
    std::string output_name = input_name;
    if (!ChangeExtension(&output_name, "csv")) {
      RefuseSameName(output_name);
      return 1;
    }
    platform::InputFile input;
    if (!platform::OpenInput(input_name, &input)) {
      Print("can't open file " + input_name + "\n");
      PrintReason(input_name, input.error);
      continue;
    }
    if (ConvertInto(input_name, &input, output_name, /*must_create=*/true,
                    pipeline, ahead, n) == Next::kFail) {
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
    Print("Usage: ReadZemlo day_file(*.day) or \n");
    Print("Using default name:example.day\n");
    platform::WaitForKey();
    return ConvertDefaultFile(pipeline);
  }
  return ConvertEach(args, pipeline);
}

}  // namespace

int RunReadZemlo(const std::vector<std::string>& args) {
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
