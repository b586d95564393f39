// Work on a batch's files two at a time, its results taken in the files'
// order: pages are independent, so a second core reads the next file while
// the first is read, and what the batch makes of them (the sheets gathered,
// the progress, the messages) is the same as one file after another.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace veltrane::paper {

// Calls produce(i) for i in [0, count), up to `workers` at a time on their
// own threads, and consume(i, result) on the calling thread in order of i.
// A file for which alone(i) is true is produced on the calling thread, when
// its turn comes, with nothing else running (a PDF has its own thread).
// An exception from produce(i) is thrown after consume(0 .. i-1), as if the
// files were read one by one; files after it may have been read, never
// consumed. Waits for every thread it started before returning or throwing.
template <class Result>
void inOrder(std::size_t count, std::size_t workers, const std::function<bool(std::size_t)>& alone,
             const std::function<Result(std::size_t)>& produce, const std::function<void(std::size_t, Result&)>& consume) {
  std::deque<std::future<Result>> running;  // for files next, ..., next + running.size() - 1
  std::size_t next = 0;                     // the first file not consumed
  const auto fill = [&] {
    while (running.size() < workers && next + running.size() < count && !alone(next + running.size())) {
      const std::size_t i = next + running.size();
      running.push_back(std::async(std::launch::async, [&produce, i] { return produce(i); }));
    }
  };
  try {
    for (; next < count; ++next) {
      fill();
      std::optional<Result> result;
      if (!running.empty()) {
        std::future<Result> first = std::move(running.front());
        running.pop_front();  // before get(), which may throw: no future is waited on twice
        result.emplace(first.get());
      } else {
        result.emplace(produce(next));
      }
      consume(next, *result);
    }
  } catch (...) {
    for (auto& f : running) f.wait();  // their results, and errors, are not wanted
    throw;
  }
}

}  // namespace veltrane::paper
