// Saving the 设置 window's profile: refused with a message when the form is
// not sound; else handed to the engine, and the profile of the site in
// 编辑框_链接 sets the total speed limit of the batch under way at once.
#include "app/site_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/recording_dialogs.h"

namespace sfx {
namespace {

// What the handler asks of the engine.
class ProfileEngine final : public DownloadEngine {
 public:
  std::unique_ptr<Download> makeDownload() override { return nullptr; }
  void setHostConnectionLimit(int) override {}
  void useSiteProfile(const SiteProfile& profile) override { hosts.push_back(profile.host); }
  void setTotalSpeedLimit(std::int64_t bytesPerSecond) override { limits.push_back(bytesPerSecond); }

  std::vector<std::string> hosts;
  std::vector<std::int64_t> limits;
};

TEST(SiteSettingsTest, ASavedProfileOfTheLinksSiteSetsTheBatchsSpeedLimitAtOnce) {
  struct Case {
    const char* name;
    std::string link;
    std::string limitTyped;
    bool saved;
    std::vector<std::int64_t> limits;
  };
  const std::vector<Case> cases = {
      {"the link's site", "http://site.test/list_0_0_1.html", "512", true, {512 * 1024}},
      {"the link's site, its limit lifted", "http://SITE.test:8080/list_0_0_1.html", "0", true, {0}},
      {"another site than the link's", "http://other.test/list_0_0_1.html", "512", true, {}},
      {"a limit out of range", "http://site.test/list_0_0_1.html", "2", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteSettingsWindow window;
    ProfileForm form;
    form.host = "site.test";
    form.pauseMs = "0";
    form.speedLimitKBps = c.limitTyped;
    window.showForm(form);
    test::RecordingDialogs dialogs;
    ProfileEngine engine;
    EXPECT_EQ(onSaveProfileClick(window, dialogs, nullptr, &engine, c.link), c.saved);
    EXPECT_EQ(engine.hosts, c.saved ? std::vector<std::string>{"site.test"} : std::vector<std::string>{});
    EXPECT_EQ(engine.limits, c.limits);
    EXPECT_EQ(dialogs.messages.size(), 1u) << "saved, or why not";
  }
}

}  // namespace
}  // namespace sfx
