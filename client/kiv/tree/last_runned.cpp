/*
 * Compares run times directly, so runs less than a day apart differ.
 */
#include "kiv/tree/last_runned.h"

namespace kiv {

const TLastNodeRecComparer LastNodeRecComparer = [](const TLastNodeRec& a, const TLastNodeRec& b) {
    return a.run_time > b.run_time ? 1 : a.run_time < b.run_time ? -1 : 0;
};

}  // namespace kiv
