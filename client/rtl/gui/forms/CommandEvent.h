// A window's command, sent to the window by the toolbar and menu items that name a command id, so
// that the window handles all its commands in one place (its event()).
#pragma once

#include <QEvent>
#include <cstdint>

namespace kiv {

class TCommandEvent final : public QEvent {
public:
    explicit TCommandEvent(int32_t command) : QEvent(Type()), command_(command) {}
    int32_t Command() const { return command_; }
    // The event type, registered once for the process.
    static QEvent::Type Type();

private:
    int32_t command_;
};

}  // namespace kiv
