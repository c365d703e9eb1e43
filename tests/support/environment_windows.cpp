#include <windows.h>

#include <cstdlib>

#include "tests/support/scoped_environment.h"

namespace sfx::test {

// _putenv_s changes the C runtime's copy and the process's, which is what
// GetEnvironmentVariable (and so libcurl) reads; an empty value removes.
void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
  ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

std::optional<std::string> environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace sfx::test
