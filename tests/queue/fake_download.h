// An engine that transfers nothing: its download objects record the tasks
// they are given, answer addTask as the test scripts it, and send a task's
// reports from a thread of their own, as the real engine does.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ports/download.h"

namespace sfx::test {

class FakeEngine;

class FakeDownload final : public Download {
 public:
  explicit FakeDownload(FakeEngine& engine) : engine_(engine) {}
  AddTaskResult addTask(const TaskParam& param) override;
  std::int64_t takeSpeed() override { return std::exchange(speed, 0); }
  std::int64_t doneLength() override { return done; }
  std::string localFilePath() override { return {}; }
  void stopTask() override { ++stopRequests; }

  std::int64_t speed = 0;
  std::int64_t done = 0;
  int stopRequests = 0;

 private:
  FakeEngine& engine_;
};

class FakeEngine final : public DownloadEngine {
 public:
  struct Task {
    TaskParam param;
    FakeDownload* download = nullptr;
    AddTaskResult result = AddTaskResult::Accepted;
  };

  std::unique_ptr<Download> makeDownload() override {
    auto download = std::make_unique<FakeDownload>(*this);
    downloads.push_back(download.get());
    return download;
  }
  void setHostConnectionLimit(int connections) override { hostConnectionLimit = connections; }
  // Hosts named in `multiplexing` carry `streams` transfers on each connection.
  [[nodiscard]] int transfersAtOnce(std::string_view url, int connections) const override {
    for (const std::string& host : multiplexing) {
      if (url.find("//" + host + "/") != std::string_view::npos) return connections * streams;
    }
    return connections;
  }
  void setTotalSpeedLimit(std::int64_t bytesPerSecond) override { speedLimits.push_back(bytesPerSecond); }

  // The accepted tasks, in the order they were added.
  [[nodiscard]] std::vector<const Task*> accepted() const {
    std::vector<const Task*> result;
    for (const Task& task : tasks)
      if (task.result == AddTaskResult::Accepted) result.push_back(&task);
    return result;
  }
  [[nodiscard]] const Task& acceptedTask(std::size_t i) const { return *accepted().at(i); }
  [[nodiscard]] std::vector<std::string> acceptedUrls() const {
    std::vector<std::string> urls;
    for (const Task* task : accepted()) urls.push_back(task->param.url);
    return urls;
  }

  // Calls the state routine of accepted task `i` on another thread and waits for it.
  void sendState(std::size_t i, int code, std::int64_t value1 = 0, std::int64_t value2 = 0) const {
    const TaskParam param = acceptedTask(i).param;
    std::thread([&] { param.stateRoutine(code, 0, value1, value2, 1); }).join();
  }
  void sendMessage(std::size_t i, std::string_view message, int kind) const {
    const TaskParam param = acceptedTask(i).param;
    std::thread([&] { param.messageRoutine(0, "12:00:00", message, kind, 1); }).join();
  }
  // A failure (kMessageError) or a retry (kMessageRetry) of task `i` as the
  // engine reports it: the reason as a value, then in words.
  void sendReason(std::size_t i, const FailureReason& reason, int kind) const {
    const TaskParam param = acceptedTask(i).param;
    std::thread([&] {
      param.reasonRoutine(reason, kind, 1);
      param.messageRoutine(0, "12:00:00", "words nobody reads", kind, 1);
    }).join();
  }

  std::vector<FakeDownload*> downloads;  // in the order made
  std::deque<Task> tasks;                // every addTask call, accepted or not
  std::deque<AddTaskResult> scripted;    // answers for the next calls; then the default
  int hostConnectionLimit = 0;
  std::vector<std::string> multiplexing;
  int streams = 1;
  std::vector<std::int64_t> speedLimits;  // every total set, in order
};

inline AddTaskResult FakeDownload::addTask(const TaskParam& param) {
  AddTaskResult result = param.url.empty() ? AddTaskResult::UnusableUrl : AddTaskResult::Accepted;
  if (!engine_.scripted.empty()) {
    result = engine_.scripted.front();
    engine_.scripted.pop_front();
  }
  engine_.tasks.push_back({param, this, result});
  return result;
}

}  // namespace sfx::test
