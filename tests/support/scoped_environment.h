// Sets environment variables for the life of an object and puts back what
// was there before (environment_posix.cpp, environment_windows.cpp): the
// proxy variables libcurl would read, for the tests that prove it does not.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sfx::test {

// nullopt removes the variable.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> environmentValue(const std::string& name);

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) setEnvironment(it->first, it->second);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, environmentValue(name));
    setEnvironment(name, value);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace sfx::test
