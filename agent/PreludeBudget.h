// The connections that have not logged in yet: a budget of their own, smaller than the connection
// cap, in total and per address, so that idle connections that never finish their prelude cannot
// take every place and keep out logged-in users and logins from elsewhere.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kva {

class PreludeBudget {
public:
    PreludeBudget(size_t total, size_t perAddress) noexcept : total_(total), perAddress_(perAddress) {}

    // A place of the budget, given back when the connection has logged in or ends.
    class Place {
    public:
        Place() noexcept = default;
        Place(Place&& other) noexcept : budget_(other.budget_), address_(std::move(other.address_)) {
            other.budget_ = nullptr;
        }
        Place& operator=(Place&&) = delete;
        ~Place() { Leave(); }
        void Leave() noexcept;

    private:
        friend class PreludeBudget;
        Place(PreludeBudget& budget, std::string address) noexcept : budget_(&budget), address_(std::move(address)) {}
        PreludeBudget* budget_ = nullptr;
        std::string address_;
    };

    // A place for a new connection from the address, or none when the budget is spent (in total
    // or for that address).
    std::optional<Place> Enter(const std::string& address);

private:
    std::mutex mutex_;
    const size_t total_;
    const size_t perAddress_;
    size_t used_ = 0;
    std::map<std::string, size_t> byAddress_;
};

}  // namespace kva
