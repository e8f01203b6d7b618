// The launch history of the quick-access tree: "История" with its session and period nodes, the
// runs the user made (the topic "last_runned_nodes" of the user's tree configuration, at most the
// newest 101 runs) and the texts of the last-run grid. GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

namespace platform {
class TImageList;
}  // namespace platform

inline constexpr char kLastRunnedTopic[] = "last_runned_nodes";
// The most runs the stored topic keeps.
inline constexpr int kMaxStoredRuns = 101;

// Which session a run belongs to.
enum TSessionPrev : uint8_t { spThis, spPrev, spPrePrev };

struct TLastNodeRec {
    double nodeId = 0;
    double run_time = 0;  // days since 1899-12-30, local time
    TSessionPrev sessPrev = spThis;
};
using TLastNodeRecs = std::vector<TLastNodeRec>;

// Compares two records by run time alone: 1 when a ran later than b, -1 when earlier, 0 when at
// the same time. The list sorts with it, earlier first.
using TLastNodeRecComparer = std::function<int(const TLastNodeRec& a, const TLastNodeRec& b)>;
extern const TLastNodeRecComparer LastNodeRecComparer;

// The runs of a stored topic, oldest first: those after the marker are the previous session's,
// all others older. A damaged topic gives no runs and a WARN line.
TLastNodeRecs ReadLastRuns(std::span<const uint8_t> topic);
// The topic of the newest 101 runs, the marker before the first run of this session.
std::vector<uint8_t> WriteLastRuns(const TLastNodeRecs& recs);
// Records a run of the node at now: a run of it earlier the same day goes.
void AddLastRun(TLastNodeRecs& recs, double id, double now);

// The texts of a run in the last-run grid, against the date-time now.
QString LastRunDateText(double runTime, double now);
QString LastRunTimeText(double runTime);
// The date column's order: by the day of the run alone, earlier first; runs of one day are equal.
int LastRunDateCompare(const TLastNodeRec& a, const TLastNodeRec& b);
// The hint of the date cell: the session of the run.
QString LastRunSessionHint(TSessionPrev sp);
// The text colour of the date of a run of this session, converted from the stored BGR value.
QColor LastRunThisSessionColor();

class TAbstractLRNode : public TGridNode {
public:
    TAbstractLRNode(const platform::TImageList* AImages, const QString& ACaption, int32_t AImage);

    virtual TLastNodeRecs GetRecs() = 0;
    QString GetCaption() override { return _caption; }
    int GetImageSize(QPainter& Canvas, TGridDrawState State) override;
    void DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState State) override;

protected:
    // The runs of the history root above the node.
    const TLastNodeRecs& RootRecs() const;

    QString _caption;
    const platform::TImageList* _images;
    int32_t _image;
};

class TLastRunnedSliceNode : public TAbstractLRNode {
public:
    TLastRunnedSliceNode(const platform::TImageList* AImages, const QString& ACaption, double AD0, double AD1);
    TLastNodeRecs GetRecs() override;

private:
    double _d0, _d1;
};

class TLastRunnedSessionNode : public TAbstractLRNode {
public:
    TLastRunnedSessionNode(const platform::TImageList* AImages, const QString& ACaption, TSessionPrev ASP);
    TLastNodeRecs GetRecs() override;

private:
    TSessionPrev _sp;
};

class TLastRunnedNode : public TAbstractLRNode {
public:
    // The periods are fixed by the day of clock() now; an empty clock is the local clock.
    TLastRunnedNode(IKivoraKernel* AKernel, std::function<double()> clock = {});

    TLastNodeRecs GetRecs() override { return _recs; }
    const TLastNodeRecs& Recs() const { return _recs; }
    void ForcedReload();
    void StoreIfModified(IConfiguration* AConfiguration);
    void Add(double id);
    bool Modified() const { return _modified; }

private:
    ComPtr<IKivoraKernel> _kernel;
    ComPtr<ITreeManipulator> _treeMan;
    std::function<double()> _clock;
    TLastRunnedSliceNode* _today = nullptr;
    TLastRunnedSliceNode* _yesterday = nullptr;
    TLastRunnedSliceNode* _last7days = nullptr;
    TLastRunnedSliceNode* _older = nullptr;
    TLastNodeRecs _recs;
    bool _modified = false;
};

// The kernel's 16-pixel image list, nil when it has none.
const platform::TImageList* QuickAccessImages(IKivoraKernel* kernel);
// The metabase module's node service of the kernel, nil when it has none.
ComPtr<ITreeManipulator> MetabaseTreeManipulator(IKivoraKernel* kernel);

}  // namespace kiv
