/*
 * Wraps the multi-select field frame in a modal dialog and fills its tree either from the kernel
 * or from a table description held in a stream. Init comes first, since the nodes need its kernel
 * and image lists; then SetDataTypeFilter if wanted, then CreateNodes or CreateNodesFromStream,
 * and last DoGroupSelection, which runs the dialog and hands back the chosen fields. The filter
 * and options are shared state that the root receives when it is created.
 */
#include "rtl/gui/fields/FieldMultiSelector.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "rtl/core/nodes/core_consts.h"
#include "rtl/gui/images/CommonImages.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr int kRootImage = 6;
// The tags of a field list kept in a stream.
constexpr TBinTag kFieldListTag = 14;
constexpr TBinTag kFieldIdTag = 10;
constexpr TBinTag kFieldTypeTag = 12;
constexpr TBinTag kFieldNameTag = 13;

}  // namespace

TFormFieldSelectorCh::TFormFieldSelectorCh() {
    setObjectName("FormFieldSelectorCh");
    setWindowTitle(QStringLiteral("Выбор полей"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(442, 383);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FrameFieldSelectCh = new TFrameFieldSelectCh(this);
    layout->addWidget(FrameFieldSelectCh);
    // The buttons belong to the frame, so the dialog has to connect them itself; accept and reject
    // set the result that Run returns through exec.
    connect(FrameFieldSelectCh->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FrameFieldSelectCh->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormFieldSelectorCh::~TFormFieldSelectorCh() = default;

// The order matters: the frame is asked for its images only after its own Init. The filter is
// reset to all field types here, so a filter set before Init is lost, while the select options
// survive.
void TFormFieldSelectorCh::Init(IKivoraKernel* kernel) {
    fkernel = ComPtr<IKivoraKernel>(kernel);
    FrameFieldSelectCh->Init(kernel);
    fImages = FrameFieldSelectCh->Images();
    fChImages = GetCheckImageList();
    FrameFieldSelectCh->SetDialogButtonsVisible(true);
    fFieldTypeFilter = AllFieldTypes();
}

// Options and filter are handed over as they stand now, hence SetDataTypeFilter has to precede the
// creation of nodes. The designer is null when the fields come from a stream.
TFieldChGridNode* TFormFieldSelectorCh::CreateRootNode(ICommonDesigner* designer, double table_id) {
    auto* root = new TFieldChGridNode;
    root->InitCh(fkernel.Get(), designer, fChImages, fImages);
    root->SetOptions(f_select_options);
    root->SetField(table_id, 0, 0, 0);
    root->SetFieldFilter(fFieldTypeFilter);
    root->SetImageIndex(kRootImage);
    return root;
}

// The last step of both ways of filling the tree, run once the root's children have been requested
// or added.
void TFormFieldSelectorCh::ShowRoot(TFieldChGridNode* root, double table_id) {
    FrameFieldSelectCh->SetRoot(root);
    root->SetExpanded(true);
    FrameFieldSelectCh->SetRootTableID(table_id);
    fRootTableID = table_id;
}

void TFormFieldSelectorCh::CreateNodes(ICommonDesigner* designer, double table_id) {
    TFieldChGridNode* root = CreateRootNode(designer, table_id);
    FrameFieldSelectCh->SetRoot(root);
    // The caption is optional: without the component or the node's information the root keeps its
    // default text and the fields are still set up.
    if (const auto tree = GetKernelComponent<ITreeManipulator>(fkernel.Get(), "metabase")) {
        TKivNodeInfo info;
        if (tree->GetNodeInfo(table_id, info, 0)) root->Text = QString::fromStdString(info.Text);
    }
    root->SelectChildFields(0, nullptr);
    ShowRoot(root, table_id);
}

void TFormFieldSelectorCh::ReadStreamFields(TFieldChGridNode& root, const std::vector<uint8_t>& content,
                                            double table_id) {
    try {
        TMemoryTaggedReader reader(content.data(), content.size());
        while (TBinTag tag = reader.NextTag()) {
            if (tag != kFieldListTag) continue;
            std::unique_ptr<TMemoryTaggedReader> fields;
            reader.GetStream(fields);
            // Both values live outside the loop and stay until another tag replaces them, so in
            // the stream a field's id and type must come before its name.
            int32_t id = 0;
            int32_t type = 0;
            while (TBinTag item = fields->NextTag()) {
                if (item == kFieldIdTag) {
                    id = fields->GetInt();
                } else if (item == kFieldTypeTag) {
                    type = fields->GetInt();
                } else if (item == kFieldNameTag) {
                    // The name completes a field: the tag sequence 10, 12, 13 yields one node,
                    // built when 13 is read. The name is stored in code page 1251 and converted
                    // before use.
                    const std::string name = cp1251ToString(fields->GetAnsi());
                    // A type outside the filter drops this field only; the loop goes on with the
                    // next tag.
                    if (std::find(fFieldTypeFilter.begin(), fFieldTypeFilter.end(), type) == fFieldTypeFilter.end())
                        continue;
                    auto* node = new TFieldChGridNode;
                    node->InitCh(fkernel.Get(), nullptr, fChImages, fImages);
                    // Children get this fixed option instead of the caller's select options, which
                    // go to the root alone.
                    node->SetOptions(fsoNoReferenceExpand);
                    node->SetField(table_id, id, type, 0);
                    node->Text = QString::fromStdString(name);
                    node->SetImageIndex(getFieldTypeToImage(type));
                    // The node is handed to the root and is not deleted here.
                    root.AddToCache(node);
                }
            }
            break;  // only the first field list counts
        }
    } catch (const TaggedReaderException& e) {
        // The fields read before the fault stay.
        Put(TLogLevel::WARN, std::string("Выбор полей: список полей таблицы прочитан не весь: ") + e.what());
    }
}

// Fills the tree from the caller's data: the caption is the given table name and no designer is
// involved. After a reading fault the dialog can still be shown, with the fields obtained so far.
void TFormFieldSelectorCh::CreateNodesFromStream(const std::string& table_name, const std::vector<uint8_t>& content,
                                                 double table_id) {
    TFieldChGridNode* root = CreateRootNode(nullptr, table_id);
    root->Text = QString::fromStdString(table_name);
    FrameFieldSelectCh->SetRoot(root);
    ReadStreamFields(*root, content, table_id);
    ShowRoot(root, table_id);
}

// An empty filter keeps the current one and does not return to all types: after a filter of two
// types, an empty list still leaves those two. The options are replaced on every call.
void TFormFieldSelectorCh::SetDataTypeFilter(const std::vector<int32_t>& filter, int32_t select_options) {
    f_select_options = select_options;
    if (!filter.empty()) fFieldTypeFilter = filter;
}

// A replacement loop must return QDialog result codes, because the callers compare the value with
// Accepted.
int TFormFieldSelectorCh::Run() { return ShowModal ? ShowModal(*this) : exec(); }

// Reports only whether the dialog was accepted; the path comes back empty either way, and chosen
// fields are delivered by DoGroupSelection.
bool TFormFieldSelectorCh::DoSelection(TTableFieldPath& path) {
    const bool ok = Run() == QDialog::Accepted;
    path.clear();
    return ok;
}

// The list works in both directions: on entry it names the fields to preselect, so the tree must
// be filled beforehand, and on acceptance it receives the selection. Cancelling empties it, so a
// caller that wants to keep its earlier choice needs a copy.
bool TFormFieldSelectorCh::DoGroupSelection(bool show_all_select, TTableGroupFieldPath& fields) {
    FrameFieldSelectCh->SetSelectAllEnabled(show_all_select);
    FrameFieldSelectCh->SelectFields(fields);
    if (Run() == QDialog::Accepted) {
        FrameFieldSelectCh->WriteSelectedNodes(fields);
        return true;
    }
    fields.clear();
    return false;
}

}  // namespace kiv
