// A batch's files read two at a time are taken in their order, a file read
// alone runs with nothing beside it, and an error stops the batch where
// reading one file after another would have stopped it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "paper/in_order.h"

namespace veltrane::paper {
namespace {

struct Batch {
  std::atomic<int> active{0}, most{0};
  std::vector<std::size_t> consumed;
  std::mutex mutex;
  std::vector<std::string> problems;

  void problem(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    problems.push_back(what);
  }

  // produce(i) for files of which every fifth is read alone and file
  // `failing` throws; early files take longest, so later ones finish first.
  void go(std::size_t count, std::size_t failing) {
    const auto caller = std::this_thread::get_id();
    const std::function<bool(std::size_t)> alone = [](std::size_t i) { return i % 5 == 3; };
    const std::function<std::size_t(std::size_t)> produce = [&](std::size_t i) {
      const int now = ++active;
      for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
      }
      if (alone(i) && (now != 1 || std::this_thread::get_id() != caller)) problem("file " + std::to_string(i) + " not alone");
      if (!alone(i) && std::this_thread::get_id() == caller) problem("file " + std::to_string(i) + " on the caller");
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 == 0 ? 6 : 1));
      --active;
      if (i == failing) throw std::runtime_error("file " + std::to_string(i) + " is damaged");
      return i * 10;
    };
    const std::function<void(std::size_t, std::size_t&)> consume = [&](std::size_t i, std::size_t& r) {
      if (r != i * 10) problem("file " + std::to_string(i) + " got another file's result");
      consumed.push_back(i);
    };
    inOrder(count, 2, alone, produce, consume);
  }
};

TEST(InOrder, ResultsInTheFilesOrderTwoAtATime) {
  Batch run;
  run.go(12, 99);
  EXPECT_EQ(run.consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(run.problems, std::vector<std::string>{});
  EXPECT_EQ(run.most, 2);
}

TEST(InOrder, AnErrorStopsTheBatchAfterTheFilesBeforeIt) {
  for (const std::size_t failing : {0u, 3u, 6u}) {  // the first, one read alone, one on a thread
    Batch run;
    EXPECT_THROW(
        try { run.go(10, failing); } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "file " + std::to_string(failing) + " is damaged");
          throw;
        },
        std::runtime_error);
    std::vector<std::size_t> before;
    for (std::size_t i = 0; i < failing; ++i) before.push_back(i);
    EXPECT_EQ(run.consumed, before) << "failing " << failing;
    EXPECT_EQ(run.active, 0) << "a thread still running after the error";
  }
}

}  // namespace
}  // namespace veltrane::paper
