// The agreement settings node (node type 41) in memory: which server tables and fields hold the
// routes, schemes, journal, passed arcs, history, subjects, audit, contragents and comment files
// of agreed documents, with the colours of the comment cells, the image list and the institution's
// constant. This unit is the one owner of the node's stored bytes.
//
// Every reference is "not set" at 0. Table and record references are node or record ids compared
// for exact equality; field references are field ids within their table.
//
// Stored bytes come from the server, and so are outside input: a damaged stream fails Load with
// the tagged reader's error (or "Неверный тэг" where a node reference must follow), and what was
// read before the failure stays in the members. GUI thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/ImageList.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace agreement {

// A colour as the node stores it: $00BBGGRR.
using TColor = uint32_t;

// The route points of every document kind.
struct TAgreementRouteNodes {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;  // run time only
    kiv::TDesignFieldID DocKindField;
    kiv::TDesignFieldID TypeField;
    // Refers to the directory of agreement points.
    kiv::TDesignFieldID TokenField;
    kiv::TDesignFieldID CTimeField;
    kiv::TDesignFieldID DTimeField;
    // Optional: the point's subjects-configuration search value.
    kiv::TDesignFieldID SubjectsConfigurationField;
    // The node-type directory's entries for a start, an intermediate and a finish point.
    kiv::TDesignRecordID StartNode;
    kiv::TDesignRecordID IntermediateNode;
    kiv::TDesignRecordID FinishNode;
};

// The route arcs of every document kind.
struct TAgreementRouteArcs {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID DocKindField;
    kiv::TDesignFieldID StartNodeField;
    kiv::TDesignFieldID EndNodeField;
    kiv::TDesignFieldID TypeField;
    kiv::TDesignFieldID CTimeField;
    kiv::TDesignFieldID DTimeField;
    // The arc-type directory's entries for a backward and a forward arc.
    kiv::TDesignRecordID NegativeArc;
    kiv::TDesignRecordID PositiveArc;
};

// The journal: one record per document under agreement.
struct TAgreementDocumentsRegistry {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID DocumentKindField;
    kiv::TDesignFieldID DocumentNameField;
    kiv::TDesignFieldID CurIterationField;
    kiv::TDesignFieldID DocumentNumberField;
    kiv::TDesignFieldID CreationDateField;
    kiv::TDesignFieldID LPUField;
    kiv::TDesignFieldID ModificationDateField;
};

// One record per arc a document has passed.
struct TAgreementPassedRouteArcs {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID DocumentField;
    kiv::TDesignFieldID RouteArcField;
};

// The agreement history of documents and subjects.
struct TAgreementHistory {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID DocumentField;
    kiv::TDesignFieldID ActionDate;
    kiv::TDesignFieldID RouteNodeField;
    kiv::TDesignFieldID ContragentField;
    kiv::TDesignFieldID PersonField;
    kiv::TDesignFieldID SubjectField;
    kiv::TDesignFieldID CommentField;
    // The blob of a formatted comment.
    kiv::TDesignFieldID CommentFullField;
    kiv::TDesignFieldID AgreedField;
    kiv::TDesignFieldID IterationField;
    kiv::TDesignFieldID OperationField;
    // The operations directory's entries for a document sent on, received, and comments fixed.
    kiv::TDesignRecordID DocSent;
    kiv::TDesignRecordID DocReceived;
    kiv::TDesignRecordID CommentsFixed;
    kiv::TDesignFieldID IsDocumentField;
    kiv::TDesignFieldID IsActualField;
};

// The agreement subjects: one record per agreed table record.
struct TAgreementSubjects {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID DocumentField;
    kiv::TDesignFieldID TableField;
    kiv::TDesignFieldID RecordField;
    kiv::TDesignFieldID ParentField;
    kiv::TDesignFieldID IgnoredField;
    kiv::TDesignFieldID DeletedField;
};

// The server's audit table; its four fields are not stored but found by their names when the
// data sources open.
struct TAudit {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID OpCodeField;
    kiv::TDesignFieldID TableIDField;
    kiv::TDesignFieldID RecordIDField;
    kiv::TDesignFieldID OpTimeField;
};

// The directory of contragents (the outside parties that agree).
struct TContragents {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::ITableRowLookup> RowLookup;  // run time only
    kiv::TDesignFieldID NameField;
    // The path to the name shown for a contragent.
    kiv::TTableFieldPath NameShowField;
};

// Files attached to subject comments.
struct TCommentFiles {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID CommentFileNameField;
    kiv::TDesignFieldID CommentFileField;
    // The history record a file belongs to.
    kiv::TDesignFieldID EventField;
};

// The validity period of each document kind's route.
struct TSchemes {
    kiv::TDesignMetatreeNodeID Table;
    kiv::ComPtr<kiv::IDbRowset> Rowset;
    kiv::TDesignFieldID CTimeField;
    kiv::TDesignFieldID DTimeField;
    kiv::TDesignFieldID DocKindField;
};

// The cell colours of the comment columns of the subject grids.
struct TRepresentation {
    TColor CommentRequiredColor = 0x0000FFFF;  // yellow
    TColor CommentEditableColor = 0x00FFFFFF;  // white
    TColor CommentReadonlyColor = 0x00F5F5F5;
    TColor HasCommentColor = 0x00F5F5F5;
    TColor HasUnconsideredCommentColor = 0x0000FFFF;
};

// The table that configures which records become subjects.
struct TSubjectsConfiguration {
    kiv::TDesignMetatreeNodeID Table;
    kiv::TDesignFieldID TableField;
    kiv::TDesignFieldID RecordField;
};

// The image shown for a subject whose children have comments.
struct TPictures {
    // A node of image-list content.
    kiv::TDesignMetatreeNodeID ImageListNode;
    int32_t ChildrenHaveCommentsImg = 0;
    // Made by OpenImageLists, owned by the settings; run time only.
    std::unique_ptr<kiv::platform::TImageList> ImageList;
};

class TAgreementSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool CommentFmtMode READ CommentFmtMode WRITE SetCommentFmtMode)

public:
    // Every reference not set, the colours at their defaults, not modified.
    TAgreementSettings(QObject* owner, kiv::IKivoraKernel* kernel);
    ~TAgreementSettings() override;

    TAgreementRouteNodes RouteNodes;
    TAgreementRouteArcs RouteArcs;
    TAgreementDocumentsRegistry DocumentsRegistry;
    TAgreementPassedRouteArcs PassedArcs;
    TAgreementHistory History;
    TAgreementSubjects Subjects;
    TAudit Audit;
    TContragents Contragents;
    TCommentFiles CommentFiles;
    TSchemes Schemes;
    TRepresentation Representation;
    TSubjectsConfiguration SubjectsConfiguration;
    TPictures Pictures;
    // The global constant that names the institution ("ЛПУ").
    kiv::TDesignConstID LPUConst;
    // The settings node loaded last.
    double NodeID = 0;

    // Called with the settings each time Modified is set, whether or not the value changed.
    std::function<void(TAgreementSettings* sender)> OnModifiedChanged;
    bool Modified() const { return modified_; }
    void SetModified(bool value);

    // The agreement datamodel OpenDatasources made; nil before.
    kiv::IDatamodel* Datamodel() const { return datamodel_.Get(); }
    kiv::IKivoraKernel* Kernel() const { return kernel_.Get(); }
    // The comment dialogs' formatted mode; never stored in the node.
    bool CommentFmtMode() const { return fmtMode_; }
    void SetCommentFmtMode(bool value) { fmtMode_ = value; }

    // Interprets one item of the stored format, the reader standing on it; unknown tags are left
    // to the caller, which skips them.
    virtual void ReadTag(kiv::TTaggedReader& reader, const kiv::TTagInfo& tag);
    // Reads items in any order until the reader has no more; absent members keep their values.
    void Load(kiv::TTaggedReader& reader);
    // Every item in the one order of the stored format.
    void Store(kiv::TTaggedWriter& writer) const;

    // Keeps the id in NodeID and loads that node.
    void LoadNode(double nodeId);
    // Loads the content of NodeID through the kernel's session and its node storage; nothing
    // without a kernel, a session or a storage. The storage's failure is raised.
    void LoadNode();

    // The comment-files table and its three fields are all set.
    bool CommentFilesExist() const;
    // Checks the configuration group by group (the first incomplete group's text is raised),
    // makes the agreement datamodel as a child of the form's, activates it and opens every data
    // source over it. OverrideHistoryDS is 0 or the id of the form's data source that stands for
    // the history table; dmc describes the calling component and goes to the new datamodel.
    void OpenDatasources(kiv::IRuntimeDatamodel* AParentDatamodel, int32_t OverrideHistoryDS,
                         kiv::TDatamodelCreationContext& dmc);
    // Makes Pictures.ImageList from the content of Pictures.ImageListNode when that is set.
    void OpenImageLists();

private:
    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    kiv::ComPtr<kiv::IDatamodel> datamodel_;
    bool modified_ = false;
    bool fmtMode_ = false;
};

}  // namespace agreement
