// The batch's total speed limit, shared evenly among the transfers under
// way: each takes the total divided by their number, and the shares change
// as transfers start and end. Transfers waiting for their turn at a host
// gate or for a retry take no share.
#pragma once

#include <atomic>
#include <cstdint>

namespace sfx {

class SpeedShare {
 public:
  // Bytes per second for all transfers together; 0: no limit.
  void setTotal(std::int64_t bytesPerSecond) { total_.store(bytesPerSecond > 0 ? bytesPerSecond : 0); }
  [[nodiscard]] std::int64_t total() const { return total_.load(); }

  // A transfer under way, for as long as the object lives.
  class Member {
   public:
    explicit Member(SpeedShare& share) : share_(&share) { share_->members_.fetch_add(1); }
    ~Member() { share_->members_.fetch_sub(1); }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    // This transfer's bytes per second now; 0: no limit.
    [[nodiscard]] std::int64_t limit() const { return share_->shareOf(share_->members_.load()); }

   private:
    SpeedShare* share_;
  };

  // The share a transfer would take if it joined now; 0: no limit.
  [[nodiscard]] std::int64_t nextShare() const { return shareOf(members_.load() + 1); }

 private:
  [[nodiscard]] std::int64_t shareOf(std::int64_t members) const;

  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> members_{0};
};

}  // namespace sfx
