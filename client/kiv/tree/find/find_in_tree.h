// What the search and diagnostics panels ask of the window that hosts them: the tree frame and
// the select-node dialog answer it.
#pragma once

namespace kiv {

class IMetatreeHost {
public:
    // The id of the node every command works on (0 when there is none).
    virtual double GetSelectedNodeID() = 0;
    // Shows and selects the node; the id of the node then current.
    virtual double ShowNode(double NodeID) = 0;
    virtual double GetRootNodeID() = 0;
    virtual void ShowSelectedNodeProperties() = 0;

protected:
    ~IMetatreeHost() = default;
};

}  // namespace kiv
