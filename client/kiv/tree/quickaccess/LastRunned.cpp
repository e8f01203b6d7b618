/*
 * Keeps the history of run nodes as one flat list, oldest first, and reads and writes it as a
 * tagged topic. TLastRunnedNode owns the list; its child nodes hold no records but filter the
 * parent's list by day or by session whenever GetRecs is called. Add appends a run and sets the
 * mark, and StoreIfModified puts the list into the configuration it is given. Times are day
 * numbers with the time of day as the fraction.
 */
#include "kiv/tree/quickaccess/LastRunned.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/ui/ImageList.h"
#include "rtl/core/params/ValueTexts.h"
#include "rtl/gui/style/KivStyle.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// A run is stored as its node id followed by its time, so the order of the two tags matters. Tag 6
// carries no value and separates the sessions by its position.
constexpr TBinTag kTagRunNode = 1;
constexpr TBinTag kTagRunTime = 4;
constexpr TBinTag kTagPrevSession = 6;
constexpr int32_t kHistoryImage = 205;
constexpr int32_t kSliceImage = 204;
// The blue of this session's runs as a Windows colour value (BGR).
constexpr uint32_t kThisSessionBGR = 0xFF0000;

// The whole part is the day: 45000.75 gives 45000, and the remaining 0.75 is 18:00.
double DateOf(double dt) { return std::trunc(dt); }

}  // namespace

// Orders by time alone and returns 0 for equal times, whatever the nodes.
const TLastNodeRecComparer LastNodeRecComparer = [](const TLastNodeRec& a, const TLastNodeRec& b) {
    return a.run_time > b.run_time ? 1 : a.run_time < b.run_time ? -1 : 0;
};

// The marker was written before the first run of the session that stored the topic. For the items
// A, marker, B, run A becomes spPrePrev and B spPrev; without a marker every run is spPrePrev. No
// run read here is spThis. Damaged bytes give an empty list.
TLastNodeRecs ReadLastRuns(std::span<const uint8_t> topic) {
    TLastNodeRecs recs;
    bool marker = false;
    try {
        TMemoryTaggedReader reader(topic.data(), topic.size());
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == kTagRunNode) {
                recs.push_back({reader.GetDouble(), 0, marker ? spPrev : spPrePrev});
            } else if (tag == kTagRunTime && !recs.empty()) {
                // The time belongs to the run read just before it. A time with no run ahead of it
                // falls through to the skip below.
                recs.back().run_time = reader.GetDouble();
            } else {
                if (tag == kTagPrevSession) marker = true;
                reader.Skip();
            }
        }
    } catch (const Exception& e) {
        PutFmt(TLogLevel::WARN, "%s: damaged topic of %zu bytes (%s), the history starts empty", kLastRunnedTopic,
               topic.size(), e.what());
        return {};
    }
    // AddLastRun and WriteLastRuns rely on ascending times. The sort is stable so that runs with
    // equal times keep their stored order.
    std::stable_sort(recs.begin(), recs.end(),
                     [](const TLastNodeRec& a, const TLastNodeRec& b) { return LastNodeRecComparer(a, b) < 0; });
    return recs;
}

std::vector<uint8_t> WriteLastRuns(const TLastNodeRecs& recs) {
    TMemoryTaggedWriter writer;
    // The list is oldest first, so cutting at the front keeps the newest runs: with 3 more than
    // kMaxStoredRuns, the first 3 are left out. The list in memory is not shortened.
    const size_t first = recs.size() > kMaxStoredRuns ? recs.size() - kMaxStoredRuns : 0;
    bool marked = false;
    for (size_t i = first; i < recs.size(); ++i) {
        // The marker goes out once, ahead of this session's first kept run. AddLastRun appends
        // such runs at the end, so what follows the marker belongs to this session.
        if (!marked && recs[i].sessPrev == spThis) {
            writer.PutEmpty(kTagPrevSession);
            marked = true;
        }
        writer.PutDouble(kTagRunNode, recs[i].nodeId);
        writer.PutDouble(kTagRunTime, recs[i].run_time);
    }
    return writer.ToByteArray();
}

// Keeps one run per node and day. With now 45000.75, a run of the same node at 45000.25 is
// replaced, while one at 44999.9 stays. The replaced run may come from an earlier session; the
// node then counts for this one.
void AddLastRun(TLastNodeRecs& recs, double id, double now) {
    const double today = DateOf(now);
    // Walks back from the newest run and stops at the first one before today, which is enough
    // because the list is sorted. The index is tested before it is lowered, so an empty list is
    // never accessed.
    for (size_t i = recs.size(); i-- > 0 && recs[i].run_time >= today;) {
        if (recs[i].nodeId != id) continue;
        recs.erase(recs.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    recs.push_back({id, now, spThis});
}

// Works on whole days: with today 45000, a run on 44997 gives 3 days, one on 44991 gives 9, and
// one on 44990 already shows the short date.
QString LastRunDateText(double runTime, double now) {
    const double d = DateOf(runTime), t = DateOf(now);
    if (d == t) return QStringLiteral("сегодня");
    if (d == t - 1) return QStringLiteral("вчера");
    if (t - d < 10) return QString::number(static_cast<int64_t>(t - d)) + QStringLiteral(" д.н.");
    return QString::fromStdString(FormatDateTime(GlobalFormatSettings().ShortDateFormat, d, GlobalFormatSettings()));
}

// Runs on the same day compare equal whatever their time.
int LastRunDateCompare(const TLastNodeRec& a, const TLastNodeRec& b) {
    const double d0 = DateOf(a.run_time), d1 = DateOf(b.run_time);
    return d0 < d1 ? -1 : d0 > d1 ? 1 : 0;
}

// Subtracting the day leaves the fraction, so only the time of day is formatted.
QString LastRunTimeText(double runTime) {
    return QString::fromStdString(
        FormatDateTime(GlobalFormatSettings().LongTimeFormat, runTime - DateOf(runTime), GlobalFormatSettings()));
}

// Runs older than the previous session get an empty text.
QString LastRunSessionHint(TSessionPrev sp) {
    switch (sp) {
        case spThis: return QStringLiteral("в текущей сессии");
        case spPrev: return QStringLiteral("в предыдущей сессии");
        default: return {};
    }
}

QColor LastRunThisSessionColor() {
    static const QColor color = ColorOfTColor(kThisSessionBGR);
    return color;
}

// Gives null without a kernel or when the object is not a TImageList; the nodes check for null
// before they measure or draw.
const platform::TImageList* QuickAccessImages(IKivoraKernel* kernel) {
    QObject* list = nullptr;
    if (kernel) kernel->GetImageList(list, size16x16);
    return dynamic_cast<const platform::TImageList*>(list);
}

// Attach takes over the reference received through the raw pointer without adding one. Without a
// kernel the result is empty.
ComPtr<ITreeManipulator> MetabaseTreeManipulator(IKivoraKernel* kernel) {
    ITreeManipulator* raw = nullptr;
    if (kernel) kernel->GetModule("metabase", ITreeManipulator::IID, reinterpret_cast<void**>(&raw));
    return ComPtr<ITreeManipulator>::Attach(raw);
}

// --- TAbstractLRNode

TAbstractLRNode::TAbstractLRNode(const platform::TImageList* AImages, const QString& ACaption, int32_t AImage)
    : _caption(ACaption), _images(AImages), _image(AImage) {}

int TAbstractLRNode::GetImageSize(QPainter&, TGridDrawState) { return _images ? _images->Width() : 0; }

void TAbstractLRNode::DrawImage(QPainter& Canvas, const QRect& Rect, TGridDrawState) {
    if (!_images) return;
    _images->Draw(Canvas, Rect.left(), Rect.top() + (Rect.height() - _images->Height()) / 2 - 1, _image, true);
}

// The parent is looked up at each call, so a child sees the current list after a reload. Outside a
// TLastRunnedNode it gets a static empty list, since a reference must be returned.
const TLastNodeRecs& TAbstractLRNode::RootRecs() const {
    static const TLastNodeRecs none;
    auto* root = dynamic_cast<TLastRunnedNode*>(Parent());
    return root ? root->Recs() : none;
}

// --- TLastRunnedSliceNode, TLastRunnedSessionNode

TLastRunnedSliceNode::TLastRunnedSliceNode(const platform::TImageList* AImages, const QString& ACaption, double AD0,
                                           double AD1)
    : TAbstractLRNode(AImages, ACaption, kSliceImage), _d0(AD0), _d1(AD1) {}

// The start is included and the end is not, so a run exactly at midnight falls into the new day
// and not also into the day before.
TLastNodeRecs TLastRunnedSliceNode::GetRecs() {
    TLastNodeRecs out;
    for (const TLastNodeRec& r : RootRecs())
        if (_d0 <= r.run_time && r.run_time < _d1) out.push_back(r);
    return out;
}

TLastRunnedSessionNode::TLastRunnedSessionNode(const platform::TImageList* AImages, const QString& ACaption,
                                               TSessionPrev ASP)
    : TAbstractLRNode(AImages, ACaption, kSliceImage), _sp(ASP) {}

TLastNodeRecs TLastRunnedSessionNode::GetRecs() {
    TLastNodeRecs out;
    for (const TLastNodeRec& r : RootRecs())
        if (r.sessPrev == _sp) out.push_back(r);
    return out;
}

// --- TLastRunnedNode

TLastRunnedNode::TLastRunnedNode(IKivoraKernel* AKernel, std::function<double()> clock)
    : TAbstractLRNode(QuickAccessImages(AKernel), QStringLiteral("История"), kHistoryImage),
      _kernel(AKernel),
      _treeMan(MetabaseTreeManipulator(AKernel)),
      _clock(clock ? std::move(clock) : std::function<double()>(LocalNow)) {
    // The day is taken once, at construction. For 45000 the slices are today [45000, 46000),
    // yesterday [44999, 45000), 7 days [44993, 46000) and older [0, 44993). The 7 days overlap the
    // first two on purpose of their bounds, so a run can show in several slices.
    const double d = DateOf(_clock());
    // Every run from the start day on counts as today, also one after midnight of a long session.
    const double future = d + 1000;
    AddChild(new TLastRunnedSessionNode(_images, QStringLiteral("текущая сессия"), spThis));
    AddChild(new TLastRunnedSessionNode(_images, QStringLiteral("предыдущая сессия"), spPrev));
    AddChild(_today = new TLastRunnedSliceNode(_images, QStringLiteral("сегодня"), d, future));
    AddChild(_yesterday = new TLastRunnedSliceNode(_images, QStringLiteral("вчера"), d - 1, d));
    AddChild(_last7days = new TLastRunnedSliceNode(_images, QStringLiteral("за 7 дней"), d - 7, future));
    AddChild(_older = new TLastRunnedSliceNode(_images, QStringLiteral("ранее"), 0, d - 7));
    ForcedReload();
}

void TLastRunnedNode::ForcedReload() {
    // Cleared first, so a missing configuration or a failed read leaves an empty history rather
    // than the old one.
    _recs.clear();
    ComPtr<IConfiguration> config = _kernel ? _kernel->CreateConfiguration() : nullptr;
    if (!config) return;
    try {
        config->Load(configMetatree);
        _recs = ReadLastRuns(config->GetTopic(kLastRunnedTopic));
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::WARN, "%s: not read (%s), the history starts empty", kLastRunnedTopic, e.what());
    }
}

// Without a configuration, or if SetTopic throws, the mark stays and a later call writes the runs.
// Storing the configuration itself is left to the caller.
void TLastRunnedNode::StoreIfModified(IConfiguration* AConfiguration) {
    if (!_modified || !AConfiguration) return;
    AConfiguration->SetTopic(kLastRunnedTopic, WriteLastRuns(_recs));
    _modified = false;
}

// The run is recorded before the lookup, whose result is not used here; a std::exception from it
// is logged and the run still counts.
void TLastRunnedNode::Add(double id) {
    AddLastRun(_recs, id, _clock());
    // Warms the node-info cache for the grid's node column.
    if (_treeMan) {
        TKivNodeInfo info;
        try {
            _treeMan->GetNodeInfo(id, info, 0);
        } catch (const std::exception& e) {
            PutException(e);
        }
    }
    _modified = true;
}

}  // namespace kiv
