// A connection's route held open for a benchmark's own sending thread (or its hand-made sending):
// a request posted while no route is open fails at once, as it would with no connection.
#pragma once

#include "kivnet/requests/RequestRoute.h"

namespace kivbench {

class DriverRoute {
public:
    DriverRoute() { kivnet::OpenRoute(route_); }
    ~DriverRoute() { kivnet::CloseRoute(route_); }
    DriverRoute(const DriverRoute&) = delete;
    DriverRoute& operator=(const DriverRoute&) = delete;

private:
    const uint32_t route_ = kivnet::NewRequestRoute();
};

}  // namespace kivbench
