// What the session said of the logged-in user when it connected: the connection keeps it in the
// cache of its route at every login, where the rows of the route's datamodels read it for their
// automatic columns.
#pragma once

#include <string>

namespace kivnet {

struct RowLoginValues {
    double userId = 0;  // 0 while nobody is logged in
    double effectiveUserId = 0;
    std::string computerName{};
    std::string osUserName{};
    std::string loginText{};  // element 118 of the login answer
    double loginValue = 0;    // element 97 of the login answer
};

}  // namespace kivnet
