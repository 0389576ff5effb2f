#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/linux/sound/tone.h"
#include "tests/support/elapsed.h"

namespace {

// ALSA's default device is a card that does not exist, the machine without
// sound; ALSA would complain about it on stderr.
class NoSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/beep-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::ofstream(dir_ + "/asound.conf") << "pcm.!default { type hw; card \"Missing\" }\n";
    setenv("ALSA_CONFIG_PATH", (dir_ + "/asound.conf").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ALSA_CONFIG_PATH");
    std::remove((dir_ + "/asound.conf").c_str());
    std::remove((dir_ + "/stderr").c_str());
    rmdir(dir_.c_str());
  }
  // Runs `call` with the standard error handle in a file; answers what was written there.
  template <class Call>
  std::string StderrOf(Call call) {
    std::string path = dir_ + "/stderr";
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int saved = dup(2);
    dup2(file, 2);
    call();
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

struct Refused {
  const char* name;
  uint32_t frequency;
};
void PrintTo(const Refused& refused, std::ostream* out) { *out << refused.name; }
class RefusedFrequency : public NoSoundDevice, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedFrequency, AnswersInvalidFrequencyAtOnce) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosBeep(GetParam().frequency, 10000), ERROR_INVALID_FREQUENCY);
  EXPECT_LT(MillisecondsSince(start), 5000.0) << "a refused tone still waited its duration";
}

INSTANTIATE_TEST_SUITE_P(OutsideTheAudibleRange, RefusedFrequency,
                         ::testing::Values(Refused{"zero", 0}, Refused{"just_below", 36},
                                           Refused{"just_above", 32768}, Refused{"sixty_four_k", 65536},
                                           Refused{"minus_one", 4294967295u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoSoundDevice, RangeEndsAreAcceptedAndWaitTheirDuration) {
  for (uint32_t frequency : {37u, 32767u}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosBeep(frequency, 100), NO_ERROR) << frequency;
    EXPECT_GE(MillisecondsSince(start), 100.0) << frequency;
  }
}

TEST_F(NoSoundDevice, WaitsTheDurationAndSaysNothing) {
  uint32_t answer = 1;
  double took = 0;
  std::string said = StderrOf([&] {
    auto start = std::chrono::steady_clock::now();
    answer = DosBeep(440, 250);
    took = MillisecondsSince(start);
  });
  EXPECT_EQ(answer, NO_ERROR);
  EXPECT_GE(took, 250.0);
  EXPECT_EQ(said, "") << "ALSA's complaint reached the user's terminal";
}

// ALSA's default device writes to a pipe that nobody reads, so opening it
// waits for a reader: a device that holds its caller, as a stopped sound
// server does.
class StalledDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/beep-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    std::ofstream(dir_ + "/asound.conf") << "pcm.!default { type file; slave.pcm { type null }; file \""
                                         << dir_ << "/pipe\"; format \"raw\" }\n";
    setenv("ALSA_CONFIG_PATH", (dir_ + "/asound.conf").c_str(), 1);
  }
  // Lets the tone left behind go on: reads the pipe until its writer has
  // opened it and closed it again (the hang-up counts only a writer that came
  // after this open).
  void TearDown() override {
    int pipe = open((dir_ + "/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char buffer[4096];
    pollfd wait{pipe, POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
      if (read(pipe, buffer, sizeof buffer) > 0) continue;
      if (wait.revents & POLLHUP) break;
    }
    close(pipe);
    unsetenv("ALSA_CONFIG_PATH");
    std::remove((dir_ + "/asound.conf").c_str());
    std::remove((dir_ + "/pipe").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

// The call ends shortly after the tone's duration, not when the device lets
// go; a second tone while the first is still held is silent but takes its
// time.
TEST_F(StalledDevice, CallsEndOnTime) {
  for (int call = 1; call <= 2; ++call) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosBeep(440, 300), NO_ERROR);
    double took = MillisecondsSince(start);
    EXPECT_GE(took, 300.0) << "call " << call;
    EXPECT_LT(took, 1500.0) << "call " << call << " waited for the device";
  }
}

// A tone made in pieces is the same tone: no phase jump (a click) at the seams.
TEST(Tone, PiecesJoinWithoutSeams) {
  constexpr uint64_t kFrames = 4800;
  std::vector<int16_t> whole(kFrames), pieces(kFrames);
  host::Tone(440, 48000, kFrames).Fill(whole.data(), kFrames);
  host::Tone tone(440, 48000, kFrames);
  size_t at = 0;
  while (size_t n = tone.Fill(pieces.data() + at, 7)) at += n;
  EXPECT_EQ(at, kFrames);
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(tone.Fill(pieces.data(), 7), 0u);
}

// The tone fades in and out, so it starts and ends in silence, not with a click.
TEST(Tone, StartsAndEndsInSilence) {
  constexpr uint64_t kFrames = 2400;
  std::vector<int16_t> samples(kFrames);
  host::Tone(1000, 48000, kFrames).Fill(samples.data(), kFrames);
  EXPECT_EQ(samples.front(), 0);
  EXPECT_LE(std::abs(samples.back()), 200);
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 6000) << "too quiet to hear";
  EXPECT_LT(peak, 16384) << "louder than a beep should be";
}

// The rates a tone may be made at: up to 0.45 of the rate, rounded up, and a
// multiple of 48 kHz preferred; the upper half of the range needs 96 kHz.
TEST(ToneRates, CarryTheToneBelowHalfTheRate) {
  struct Case {
    uint32_t frequency, lowest, preferred;
  };
  for (Case c : {Case{37, 83, 48000}, Case{440, 978, 48000}, Case{21600, 48000, 48000},
                 Case{21601, 48003, 96000}, Case{30000, 66667, 96000}, Case{32767, 72816, 96000}}) {
    host::ToneRates rates = host::RatesFor(c.frequency);
    EXPECT_EQ(rates.lowest, c.lowest) << c.frequency;
    EXPECT_EQ(rates.preferred, c.preferred) << c.frequency;
  }
}

}  // namespace
