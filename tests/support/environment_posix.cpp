/*
 * POSIX side of the test environment helpers: a value sets the variable, replacing any earlier
 * one, no value removes it, and reading an unset variable gives none.
 */
#include <cstdlib>

#include "tests/support/scoped_environment.h"

namespace sfx::test {

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::string> environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace sfx::test
