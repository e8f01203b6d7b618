// What a session of kva changes about itself: the effective user it acts for (request 559), the
// roles it gave up (request 130), its failed authentication checks (request 139) and the tables
// its owners' data sources loaded rows of (30, 31, 504, 506 with 41). Kept per session until the
// session ends.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kva {

class SessionFacts {
public:
    // 0 gives the effective user back to the login user.
    void SetEffectiveUser(double session, double user);
    // 0 while none is set.
    double EffectiveUser(double session);
    void Revoke(double session, double role);
    bool Revoked(double session, double role);
    // Failed checks are limited per session: beyond kMaxFailedChecks within kFailedCheckWindow
    // a check is refused without being tried.
    static constexpr size_t kMaxFailedChecks = 5;
    static constexpr std::chrono::seconds kFailedCheckWindow{60};
    void CheckFailed(double session);
    bool MayTryCheck(double session);
    // The owner node (a form's datamodel, 41) whose source loaded rows of the table. A commit of a
    // rows cache keyed by its owner names the owner in place of the table. At most kMaxOwners
    // owners per session, kMaxOwnerTables tables per owner are kept.
    static constexpr size_t kMaxOwners = 1000;
    static constexpr size_t kMaxOwnerTables = 1000;
    void NoteLoad(double session, double owner, double table);
    // In id order; empty for an owner that loaded nothing.
    std::vector<double> LoadedTables(double session, double owner);
    void Forget(double session);

private:
    struct Facts {
        double effectiveUser = 0;
        std::set<double> revoked;
        std::deque<std::chrono::steady_clock::time_point> failedChecks;
        std::map<double, std::set<double>> loads;
    };
    std::mutex mutex_;
    std::map<double, Facts> sessions_;
};

}  // namespace kva
