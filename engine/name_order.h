// The order in which finished downloads take their names. A batch fetches
// several files at once, yet each must end up under exactly the name it
// gets when the files are fetched one by one: the first free of "t.mp3",
// "t(1).mp3", ... in the order the tasks were added. So a finished task
// claims its name only once no earlier task whose names could be the same
// is still unsettled (running, or finished and waiting); tasks whose names
// can never meet do not wait for each other.
//
// Two names can meet only when their stems, with every trailing "(digits)"
// taken off, and their extensions are the same, ignoring ASCII case as
// Windows and some Linux file systems do; a name long enough for numbering
// to cut it meets every name. Names in two folders never meet: the
// audition's cache waits for no file of a batch. Not thread-safe: the engine keeps it under
// its own lock or on its own thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sfx {

class NameOrder {
 public:
  using Ticket = std::uint64_t;

  // A task that will want `name` (a UTF-8 file-name component) in `folder`
  // (as the task names it) has been added.
  [[nodiscard]] Ticket enter(std::string_view name, std::string_view folder = {});
  // Whether the task may claim its name now.
  [[nodiscard]] bool mayClaim(Ticket ticket) const;
  // The task has claimed its name, failed or been stopped; an unknown
  // ticket does nothing.
  void settle(Ticket ticket);

  // The names `name` may end up under all share this key; empty for a name
  // that meets every name.
  [[nodiscard]] static std::string familyOf(std::string_view name);

 private:
  struct Wanted {
    std::string folder;
    std::string family;
  };
  std::map<Ticket, Wanted> unsettled_;  // in the order added
  Ticket next_ = 1;
};

}  // namespace sfx
