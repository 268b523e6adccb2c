// cpu_gaps: how much processor time the machine takes away from a process
// that keeps one or two threads busy. Each thread reads the clock in a loop
// for MS milliseconds; a jump of more than 0.2 ms between two reads is time
// in which the thread did not run. On a virtual machine whose host runs
// other work on the same processors, two busy threads can lose far more
// than one: ReadZemlo's second thread pays that, a one-thread copy does
// not. The end-to-end benchmark prints both figures beside its own.
//
//   cpu_gaps THREADS MS ROUNDS   (THREADS 1 or 2) prints the median and the
//                                largest milliseconds lost in a round
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr double kGapMs = 0.2;

// Spins for `ms` and returns the time lost in gaps.
double Spin(double ms) {
  const double start = NowMs();
  double last = start;
  double lost = 0;
  for (;;) {
    const double now = NowMs();
    if (now - last > kGapMs) lost += now - last;
    last = now;
    if (now - start > ms) return lost;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc == 4 ? std::atoi(argv[1]) : 0;
  const double ms = argc == 4 ? std::atof(argv[2]) : 0;
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 0;
  if ((threads != 1 && threads != 2) || ms <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: cpu_gaps THREADS(1|2) MS ROUNDS\n");
    return 2;
  }
  std::vector<double> lost;
  for (int round = 0; round < rounds; ++round) {
    double second = 0;
    std::thread other;
    if (threads == 2) other = std::thread([&] { second = Spin(ms); });
    const double first = Spin(ms);
    if (threads == 2) other.join();
    lost.push_back(first + second);
    // Idle between rounds, as between the benchmark's runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::sort(lost.begin(), lost.end());
  std::printf("%.1f %.1f\n", lost[lost.size() / 2], lost.back());
  return 0;
}
