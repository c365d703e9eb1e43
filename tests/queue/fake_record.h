// A record of saved files and of the sites' profiles kept in memory, for
// the queue's tests.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/download_record.h"
#include "ports/site_profile.h"

namespace sfx::test {

// Saved files live in a map keyed by the (url, folder) pair. Partial-file calls keep nothing and
// always answer empty. Claims are answered from two sets the test fills and reads.
class FakeRecord final : public TransferRecord {
 public:
  std::optional<SavedFile> savedFile(std::string_view url, std::string_view folder) override {
    // Counts every lookup, found or not, so a test can see how often the record was asked.
    ++lookups;
    // The key is the exact pair of strings, so a folder written another way is a different key.
    const auto found = saved.find({std::string(url), std::string(folder)});
    return found == saved.end() ? std::nullopt : std::optional(found->second);
  }
  void noteSaved(std::string_view url, std::string_view folder, const SavedFile& file) override {
    saved[{std::string(url), std::string(folder)}] = file;
  }
  // No partial file is ever found, since notePartial stores nothing.
  std::optional<PartialFile> partialFile(std::string_view, std::string_view) override { return std::nullopt; }
  void notePartial(std::string_view, std::string_view, const PartialFile&) override {}
  void forgetPartial(std::string_view, std::string_view) override {}
  std::vector<std::string> partNames(std::string_view) override { return {}; }
  // Another window holds the files in `heldElsewhere`; this one takes any other.
  ClaimAnswer claim(std::string_view url, std::string_view folder) override {
    const std::pair<std::string, std::string> key{std::string(url), std::string(folder)};
    // A key held elsewhere is refused before it is recorded, so it never enters claimed.
    if (heldElsewhere.contains(key)) return ClaimAnswer::HeldElsewhere;
    // A set, so claiming the same key twice leaves one entry.
    claimed.insert(key);
    return ClaimAnswer::Taken;
  }
  void renewClaims() override {}
  void releaseClaim(std::string_view url, std::string_view folder) override {
    // Releasing a key that was never claimed does nothing.
    claimed.erase({std::string(url), std::string(folder)});
  }

  std::map<std::pair<std::string, std::string>, SavedFile> saved;  // (url, folder) -> file
  int lookups = 0;
  std::set<std::pair<std::string, std::string>> heldElsewhere;  // (url, folder) another window fetches
  std::set<std::pair<std::string, std::string>> claimed;        // by this window, not yet let go
};

// Profiles are kept in memory in a map keyed by host name.
class FakeProfiles final : public ProfileRecord {
 public:
  std::optional<SiteProfile> profile(std::string_view host) override {
    const auto found = kept.find(std::string(host));
    return found == kept.end() ? std::nullopt : std::optional(found->second);
  }
  std::vector<SiteProfile> profiles() override {
    std::vector<SiteProfile> all;
    // The map's order, so profiles come back sorted by host.
    for (const auto& [host, profile] : kept) all.push_back(profile);
    return all;
  }
  // A second profile for the same host replaces the first.
  void keepProfile(const SiteProfile& profile) override { kept[profile.host] = profile; }

  std::map<std::string, SiteProfile> kept;
};

}  // namespace sfx::test
