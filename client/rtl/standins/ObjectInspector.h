// The "object_inspector" component while no module of the installation provides one: a grid of
// the published properties (Q_PROPERTYs) of the first object it is given (client/rtl/standins/
// README.md says what it shows and how it edits). The kernel serves it only when no ini file names
// a module for "object_inspector".
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace platform {
class TImageList;
}

// Inspector option flags the stand-in acts on.
inline constexpr uint32_t kOIHidden = 1;
inline constexpr uint32_t kOIHighlighted = 64;
inline constexpr uint32_t kOIEditButton = 256;

class TStandInObjectInspector : public TImplements<TInterfacedObject, IObjectInspector, IPropertyEditorRegistrator> {
public:
    explicit TStandInObjectInspector(QWidget* parent);
    ~TStandInObjectInspector() override;

    QWidget* GetControl() override { return FGrid; }
    void SetHost(IObjectInspectorHost* host) override { FHost = host; }
    void SetImages(QObject* images) override;
    void SetObjects(const std::vector<QObject*>& objects) override;
    void UpdateValues() override;
    void GetInspectedObjects(std::vector<QObject*>& objects) override;
    void EnumTextProperties(QObject* object, ZvIntegerSet& walked, const TEnumTextCallback& callback) override;
    void SelectProperty(const std::string& path) override;
    void SetDesigner(ICommonDesigner* designer) override;
    // The state: the width of the names' column once the user (or a loaded state) set it, and the
    // current property's path, made current again when objects that have it are shown.
    void StoreConfiguration(TTaggedWriter& writer) override;
    void LoadConfiguration(TTaggedReader& reader) override;
    void EditProperty(const std::string& path) override;
    void ClearInspectedObjects() override { SetObjects({}); }

    void RegisterPropertyEditor(const std::string& typeName, IPropertyEditorFactory* factory) override;
    void UnregisterPropertyEditor(const std::string& typeName) override;

    // The shown row of a property (nil when it is hidden or not there) and the widget of its value
    // (a combo box, a line edit, a check box or a label). A property of a property's object is
    // named by the path "Font.Size".
    QTreeWidgetItem* Row(const std::string& propName) const;
    QWidget* ValueWidget(const std::string& propName) const;

private:
    // An object whose properties are rows: the inspected one, or the object that stands for a
    // property's value (IInspectable::GetPropObject), whose rows are the children of that row.
    struct TLevel {
        QPointer<QObject> object;
        ComPtr<IInspectable> inspectable;
        std::map<std::string, std::string> translations;
    };
    struct TPropRow {
        std::string name;  // the path from the inspected object
        std::string prop;  // the property's name in its own object
        TLevel* level = nullptr;
        int index = -1;  // of the property in the object's meta object
        ComPtr<IPropertyEditor> editor;
        QTreeWidgetItem* item = nullptr;
        QWidget* cell = nullptr;     // in the grid: the value, with the edit button when it has one
        QWidget* value = nullptr;    // the widget that shows the value
        QObject* sub = nullptr;      // the object whose rows are this row's children, nil for none
        QObject* offered = nullptr;  // what the object answered for the property (a walked one too)
        bool readsObject = false;    // the property's own value is the object its rows show
        ComPtr<ICheckedProperty> checked;            // the sub object's check box on this row
        ComPtr<IInspectableCollection> collection;  // the sub object's items under this row
        std::vector<QObject*> items;                 // as they were when the rows were made
        std::vector<QTreeWidgetItem*> itemRows;
    };

    void Build();
    // The rows of one object under parent (the grid's top for nil); a property's object is walked
    // once, so that objects leading back to each other end.
    void AddRows(QObject* object, QTreeWidgetItem* parent, const std::string& path, ZvIntegerSet& walked);
    // The object whose rows a property shows: the one its object offers for it, else the
    // property's own value when that is an object no editor takes.
    static QObject* OfferedObject(const TPropRow& row);
    // A property's object, or a collection's items, are not those its rows were made for.
    bool SubObjectsChanged() const;
    // The rows of a collection's items, each item's rows under its own; the buttons that add,
    // delete and move items as the collection's options allow.
    void AddItemRows(TPropRow& row, ZvIntegerSet& walked);
    QWidget* MakeCollectionCell(TPropRow& row);
    // The index of the item whose rows hold the grid's current row; -1 for none.
    int32_t CurrentItem(const TPropRow& row) const;
    // Runs a change of the collection; the rows are made again with the item at path current.
    void ChangeItems(const std::function<int32_t()>& change, const std::string& rowName);
    void UpdateItemButtons();
    void Clear();
    // The options of the row's property: its class's annotation, then its object's say.
    static TPropOptions Options(const TPropRow& row);
    static TPropOptions OptionsOf(QObject* object, IInspectable* inspectable, const std::string& propName);
    // The display names of the object's properties and enumeration keys.
    static std::map<std::string, std::string> TranslationsOf(QObject* object, IInspectable* inspectable);
    // The walk of EnumTextProperties below one object; path and title end with "." when not empty.
    static void WalkTexts(QObject* object, const std::string& path, const std::string& title, ZvIntegerSet& walked,
                          const TEnumTextCallback& callback);
    void UpdateRow(TPropRow& row);
    void ShowValue(TPropRow& row);
    // The row's value as its editor reads it again (UpdateValue first); what the editor raises
    // passes on.
    void UpdateEditorRow(TPropRow& row, QWidget* widget);
    // The row's cell; sets its value widget.
    QWidget* MakeCell(TPropRow& row);
    QWidget* MakeEditorWidget(TPropRow& row);
    QWidget* MakePlainWidget(TPropRow& row);
    QIcon RowIcon(const TPickListRow& pick) const;
    // The display name of a property or enumeration name of the level's object.
    static QString Translated(const TLevel& level, const std::string& name);
    // After the user changed a value: the host hears of it, the values are read again.
    void Changed();
    TPropRow* Find(const std::string& propName) const;
    // The row of the path, or the nearest one that leads there; nil for none.
    TPropRow* FindPath(const std::string& path) const;
    void FitNames();

    QPointer<QTreeWidget> FGrid;
    IObjectInspectorHost* FHost = nullptr;
    ComPtr<ICommonDesigner> FDesigner;
    // The names' column as the user sized it; 0: fitted to the names at every build.
    int32_t FNameWidth = 0;
    bool FSizing = false;  // the inspector itself sizes the column
    // The path made current when rows that have it are made; kept until another row is chosen.
    std::string FCurrentPath;
    const platform::TImageList* FImages = nullptr;
    std::map<std::string, ComPtr<IPropertyEditorFactory>> FEditors;
    QPointer<QObject> FObject;
    std::vector<QPointer<QObject>> FObjects;       // as given; the first is shown
    std::vector<std::unique_ptr<TLevel>> FLevels;  // the first is FObject's
    std::vector<std::unique_ptr<TPropRow>> FRows;
    bool FUpdating = false;
    std::string FCurrentAfterBuild;  // the row made current once the rows are made again
};

// The collection option bits the inspector acts on.
inline constexpr int32_t kOICollectionAddDelete = 1;
inline constexpr int32_t kOICollectionMove = 2;

// A new stand-in factory.
ComPtr<IObjectInspectorFactory> CreateStandInObjectInspectorFactory();

}  // namespace kiv
