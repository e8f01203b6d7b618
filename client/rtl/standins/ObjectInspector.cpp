/*
 * Shows the Qt properties of an object as a two-column tree and lets the user edit them in place.
 * Building walks the object's meta-object, makes a level per object and a row per property, and
 * descends into property objects and collection items; one set of walked objects stops it from
 * going round in circles. A change made in a cell is written to the property, editor or collection
 * and then goes through Changed, which tells the host or refreshes the rows directly. A refresh
 * first checks whether the rows still stand for the same objects: if so it rereads the values,
 * otherwise it makes all rows again. The name column's width and the current property's path
 * outlive such a rebuild and are what the stored state holds.
 */
#include "rtl/standins/ObjectInspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/ui/ImageList.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/standins/StandardEditors.h"
#include "rtl/tools/collections/ZvCollections.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// The number that stands for an object in the walked sets: given on the first walk, kept by the
// object for its life.
int32_t WalkId(QObject* object) {
    // Counts up from 1 and is shared by all inspectors, so a number is not given to a second
    // object, whereas the address of a deleted object may be used again.
    static int32_t next = 0;
    constexpr const char* kWalkId = "kivWalkId";
    QVariant id = object->property(kWalkId);
    // Kept as a dynamic property. The walks go over the properties declared in the meta-object, so
    // this mark does not turn up as a row.
    if (!id.isValid()) object->setProperty(kWalkId, id = ++next);
    return id.toInt();
}

// "kiv::TOperationKind" → "TOperationKind": editors are registered by the bare type name.
std::string BareTypeName(const char* typeName) {
    // A null type name counts as an empty one, which then looks up no more than an editor
    // registered under the empty name.
    const std::string name = typeName ? typeName : "";
    const size_t at = name.rfind("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

// The row of an editor's pick list that the grid last showed as current.
constexpr const char* kShownIndex = "kivShownIndex";

// Runs an editor's operation: what it raises reaches the user as the inspector's message and goes
// no further (the callers are Qt's handlers). False when it raised.
bool Guarded(const std::function<void()>& action) {
    // Stays false when the action raises, because the exception leaves the lambda before its last
    // statement.
    bool done = false;
    AppUi::RunGuarded([&] {
        action();
        done = true;
    });
    return done;
}

}  // namespace

// The parent widget owns the grid in Qt's way and may delete it first, which is why the methods
// test FGrid before they use it.
TStandInObjectInspector::TStandInObjectInspector(QWidget* parent) : FGrid(new QTreeWidget(parent)) {
    FGrid->setObjectName("ObjectInspectorGrid");
    FGrid->setColumnCount(2);
    // A property's object shows its rows indented under the property's, always open.
    FGrid->setRootIsDecorated(false);
    FGrid->setHeaderLabels({QString(), QStringLiteral("Значение")});
    // The names' column fits the names until the user sizes it; the state keeps that width.
    FGrid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    FGrid->header()->setStretchLastSection(true);
    // FSizing tells a width set by FitNames from one the user dragged. Without that test the first
    // automatic fit would be stored as the user's choice, and the column would no longer follow
    // its names.
    QObject::connect(FGrid->header(), &QHeaderView::sectionResized, FGrid, [this](int section, int, int size) {
        if (section == 0 && !FSizing) FNameWidth = size;
    });
    // The path changes when the new current item is a property's row. A collection item's row, or
    // no row at all, leaves the last path in place, and so Build can return to it after the grid
    // was emptied.
    QObject::connect(FGrid, &QTreeWidget::currentItemChanged, FGrid, [this](QTreeWidgetItem* current) {
        for (const auto& row : FRows)
            if (row->item == current) FCurrentPath = row->name;
        UpdateItemButtons();
    });
}

// The rows go first, while the grid with their widgets still exists. If the parent has already
// deleted the grid, the delete meets a null pointer and does nothing.
TStandInObjectInspector::~TStandInObjectInspector() {
    Clear();
    delete FGrid.data();
}

void TStandInObjectInspector::SetImages(QObject* images) {
    // An object that is no TImageList gives null, and rows without a list of their own then have
    // no icon. The list is not owned.
    FImages = dynamic_cast<const platform::TImageList*>(images);
}

void TStandInObjectInspector::RegisterPropertyEditor(const std::string& typeName, IPropertyEditorFactory* factory) {
    // A second registration for a type replaces the first. Rows already made keep their editors;
    // the change shows when rows are next built.
    FEditors[typeName] = ComPtr<IPropertyEditorFactory>(factory);
}

void TStandInObjectInspector::UnregisterPropertyEditor(const std::string& typeName) { FEditors.erase(typeName); }

// The first object supplies the rows; the whole list is kept for GetInspectedObjects. An empty
// list, or a null first object, leaves the grid empty.
void TStandInObjectInspector::SetObjects(const std::vector<QObject*>& objects) {
    Clear();
    FObjects.assign(objects.begin(), objects.end());
    FObject = objects.empty() ? nullptr : objects.front();
    if (FObject) Build();
}

void TStandInObjectInspector::GetInspectedObjects(std::vector<QObject*>& objects) {
    objects.clear();
    // Objects deleted since SetObjects read as null here and are left out.
    for (const QPointer<QObject>& object : FObjects)
        if (object) objects.push_back(object);
}

// The caller owns the walked set, so one set passed to several calls makes a shared object report
// its texts once.
void TStandInObjectInspector::EnumTextProperties(QObject* object, ZvIntegerSet& walked,
                                                 const TEnumTextCallback& callback) {
    if (object) WalkTexts(object, {}, {}, walked, callback);
}

// Reports the non-empty string properties of the object and, depth first, of the objects its
// properties lead to. The path grows with the descent: a text "Name" in the object of property
// "Font" is reported as "Font.Name", with a title built the same way from the display names.
void TStandInObjectInspector::WalkTexts(QObject* object, const std::string& path, const std::string& title,
                                        ZvIntegerSet& walked, const TEnumTextCallback& callback) {
    // Ends the walk at an object already seen, which also breaks cycles between objects.
    if (!walked.Add(WalkId(object))) return;
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(object);
    // The display names are only wanted for the captions, which are asked of few texts.
    std::optional<std::map<std::string, std::string>> translations;
    const auto caption = [&](const std::string& name) {
        if (!translations) translations = TranslationsOf(object, inspectable.Get());
        auto found = translations->find(name);
        return title + (found == translations->end() ? name : found->second);
    };
    const QMetaObject& meta = *object->metaObject();
    // Starts after QObject's own properties, so objectName is not among those walked.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const std::string name = property.name();
        // A hidden property is passed over together with everything beneath it.
        if (OptionsOf(object, inspectable.Get(), name).flags & kOIHidden) continue;
        if (QObject* sub = inspectable ? inspectable->GetPropObject(name) : nullptr) {
            WalkTexts(sub, path + name + ".", caption(name) + ".", walked, callback);
            continue;
        }
        if (property.metaType().id() != QMetaType::QString) continue;
        const std::string text = property.read(object).toString().toStdString();
        if (text.empty()) continue;
        // The reference and the title are worked out when the callback asks for them. The lambda
        // refers to locals of this loop, so it must be called before the callback returns and not
        // be kept.
        callback(text, [&](std::string& outRef, std::string& outTitle, int32_t&) {
            outRef = path + name;
            outTitle = caption(name);
        });
    }
}

// Cuts the path at the first ";" and then shortens it at its last dot until a row is found.
// "Font.Size;3" tries "Font.Size" and then "Font"; a name without a dot that has no row ends the
// search with null.
TStandInObjectInspector::TPropRow* TStandInObjectInspector::FindPath(const std::string& path) const {
    // The text walk's paths name a property's object by "Font.": the row of the path, or the
    // nearest one that leads there.
    std::string name = path.substr(0, path.find(';'));
    while (!name.empty() && !Find(name)) {
        const size_t dot = name.rfind('.');
        name = dot == std::string::npos ? std::string() : name.substr(0, dot);
    }
    return name.empty() ? nullptr : Find(name);
}

void TStandInObjectInspector::SelectProperty(const std::string& path) {
    if (TPropRow* row = FindPath(path); row && FGrid) FGrid->setCurrentItem(row->item);
}

// Makes the property current and puts the keyboard into its cell. A hidden row is refused before
// anything changes, so the current row stays where it was.
void TStandInObjectInspector::EditProperty(const std::string& path) {
    TPropRow* row = FindPath(path);
    if (!row || !FGrid || row->item->isHidden()) return;
    FGrid->setCurrentItem(row->item);
    // A row whose object shows its own rows beneath has no input widget unless it is a checked
    // property or a collection; such a row just becomes current.
    if (!row->value) return;
    FGrid->scrollToItem(row->item);
    row->value->setFocus(Qt::OtherFocusReason);
    if (auto* combo = qobject_cast<QComboBox*>(row->value))
        combo->showPopup();
    else if (auto* edit = qobject_cast<QLineEdit*>(row->value))
        edit->selectAll();
}

// Handed to editors as they are created, so rows made earlier are not affected.
void TStandInObjectInspector::SetDesigner(ICommonDesigner* designer) { FDesigner = ComPtr<ICommonDesigner>(designer); }

namespace {

// The state's items: the first names the stream as this inspector's, so that another's is let be.
constexpr TBinTag kTagStateMark = 1, kTagNameWidth = 2, kTagCurrentPath = 3;
constexpr int32_t kStateMark = 0x4F495331;  // "OIS1"

}  // namespace

// The mark must come first, because LoadConfiguration decides by the first tag whether the stream
// is its own. The defaults given here, 0 and an empty path, are the ones the loader starts from.
void TStandInObjectInspector::StoreConfiguration(TTaggedWriter& writer) {
    writer.PutInt(kTagStateMark, kStateMark);
    writer.PutIntIf(kTagNameWidth, FNameWidth, 0);
    writer.PutStringIf(kTagCurrentPath, FCurrentPath, {});
}

void TStandInObjectInspector::LoadConfiguration(TTaggedReader& reader) {
    // Read into locals first, so a stream that breaks off halfway changes neither the width nor
    // the path.
    int32_t width = 0;
    std::string path;
    try {
        if (reader.NextTag() != kTagStateMark || reader.GetInt(kTagStateMark) != kStateMark) return;
        // A zero tag ends the stream.
        while (const TBinTag tag = reader.NextTag()) {
            if (tag == kTagNameWidth)
                width = reader.GetInt(tag);
            else if (tag == kTagCurrentPath)
                path = reader.GetString(tag);
            else
                reader.Skip();  // a later inspector's item
        }
    } catch (const TaggedReaderException&) {
        return;  // cut short or malformed: the state stays as it was
    }
    // A negative width is refused, and the path that came with it is dropped too.
    if (width < 0) return;
    FNameWidth = width;
    FCurrentPath = path;
    FitNames();
    // If rows are shown now, the stored path takes effect at once; otherwise Build looks for it
    // once there are rows.
    if (TPropRow* row = FindPath(FCurrentPath); row && FGrid) FGrid->setCurrentItem(row->item);
}

// A width of 0 means the user has not sized the column, which is then fitted to its contents. The
// flag is up for both branches because each makes the header report a resize.
void TStandInObjectInspector::FitNames() {
    if (!FGrid) return;
    FSizing = true;
    if (FNameWidth > 0)
        FGrid->header()->resizeSection(0, FNameWidth);
    else
        FGrid->resizeColumnToContents(0);
    FSizing = false;
}

void TStandInObjectInspector::Clear() {
    // An object a collection deleted took its interfaces with it: nothing is left to release.
    for (const auto& row : FRows)
        if (!row->level->object) {
            // Detach forgets the pointer without calling Release, since a call into a destroyed
            // object would be invalid. This has to happen before the rows are dropped, because
            // their smart pointers release what they still hold.
            row->checked.Detach();
            row->collection.Detach();
        }
    for (const auto& level : FLevels)
        if (!level->object) level->inspectable.Detach();
    FRows.clear();  // the editors go before the grid's rows that show them
    if (FGrid) {
        FGrid->clear();
        FGrid->headerItem()->setText(0, QString());
    }
    // Rows point to their levels, so the levels go after them.
    FLevels.clear();
    // FObjects, the name width and the current path are left alone; the rebuild in UpdateValues
    // depends on the last two to look the same as before.
    FObject = nullptr;
}

// A row whose object was destroyed has empty options: not hidden, no editor, no image.
TPropOptions TStandInObjectInspector::Options(const TPropRow& row) {
    if (!row.level->object) return {};
    return OptionsOf(row.level->object, row.level->inspectable.Get(), row.prop);
}

TPropOptions TStandInObjectInspector::OptionsOf(QObject* object, IInspectable* inspectable,
                                                const std::string& propName) {
    TPropOptions options;
    // What the class declares is filled in first, and the object's own IInspectable then receives
    // the same structure, so it can change the declared options for its present state.
    if (std::optional<OI> oi = FindOI(*object->metaObject(), propName.c_str())) oi->AssignTo(options);
    if (inspectable) inspectable->GetPropOptions(propName, options);
    return options;
}

// Names declared with the class come first and the object's own replace them. The object may also
// add names that are no properties, such as enum keys, which the combo boxes and labels look up in
// the same map.
std::map<std::string, std::string> TStandInObjectInspector::TranslationsOf(QObject* object, IInspectable* inspectable) {
    std::map<std::string, std::string> result;
    const QMetaObject& meta = *object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i)
        if (std::optional<TR> tr = FindTR(meta, meta.property(i).name()))
            result[meta.property(i).name()] = tr->translation;
    if (inspectable) {
        TTranslationArray translations;
        inspectable->GetTranslations(translations);
        for (const TTranslationItem& t : translations) result[t.name] = t.translation;
    }
    return result;
}

// A name without a translation is shown as it is.
QString TStandInObjectInspector::Translated(const TLevel& level, const std::string& name) {
    auto found = level.translations.find(name);
    return QString::fromStdString(found == level.translations.end() ? name : found->second);
}

// Expects FObject to be set and the rows and levels to be empty, as Clear leaves them.
void TStandInObjectInspector::Build() {
    ZvIntegerSet walked;
    AddRows(FObject, nullptr, {}, walked);
    // AddRows stores its level before it descends, so the first level is that of the inspected
    // object itself.
    const TLevel& top = *FLevels.front();
    if (top.inspectable) FGrid->headerItem()->setText(0, QString::fromStdString(top.inspectable->GetObjectName()));
    // Taken and emptied in one step, so the request to select a collection item holds for one
    // build. Without such a request the last current property is looked up again.
    const std::string current = std::exchange(FCurrentAfterBuild, {});
    if (current.empty())
        if (TPropRow* row = FindPath(FCurrentPath)) FGrid->setCurrentItem(row->item);
    for (const auto& row : FRows)
        for (size_t i = 0; i < row->itemRows.size(); ++i)
            if (row->name + "[" + std::to_string(i) + "]" == current) FGrid->setCurrentItem(row->itemRows[i]);
    // The cells were made without values; this fills them. The column is fitted last, when icons,
    // bold names and hidden rows, which affect its width, are settled.
    UpdateValues();
    UpdateItemButtons();
    FitNames();
}

// Makes the level and the rows of one object and calls itself for the objects its properties hold.
// The path is the prefix of the row names: empty at the top, then for example "Font." or
// "Columns[0].".
void TStandInObjectInspector::AddRows(QObject* object, QTreeWidgetItem* parent, const std::string& path,
                                      ZvIntegerSet& walked) {
    walked.Add(WalkId(object));
    auto level = std::make_unique<TLevel>();
    level->object = object;
    level->inspectable = QueryObject<IInspectable>(object);
    level->translations = TranslationsOf(object, level->inspectable.Get());
    // The level lives on the heap, so this pointer stays good while FLevels grows during the
    // descent.
    TLevel* at = level.get();
    FLevels.push_back(std::move(level));
    const QMetaObject& meta = *object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i) {
        auto row = std::make_unique<TPropRow>();
        row->prop = meta.property(i).name();
        row->name = path + row->prop;
        row->level = at;
        row->index = i;
        TPropOptions options = Options(*row);
        // An editor named in the options wins over one registered for the property's type.
        row->editor = options.editor;
        auto factory = FEditors.find(BareTypeName(meta.property(i).typeName()));
        if (!row->editor && factory != FEditors.end()) {
            TPropertyEditorEnv env;
            env.objects = {object};
            env.prop_name = row->prop;
            env.designer = FDesigner;
            // A factory that raises leaves the row without an editor, and the property then gets a
            // plain cell.
            Guarded([&] { row->editor = factory->second->CreatePropertyEditor(env); });
        }
        const QStringList label{Translated(*at, row->prop)};
        row->item = parent ? new QTreeWidgetItem(parent, label) : new QTreeWidgetItem(FGrid, label);
        // Marks a property whose object may be read straight from its value when the object offers
        // none itself. An editor or the hidden flag rules this out.
        row->readsObject = !row->editor && !(options.flags & kOIHidden) &&
                           (meta.property(i).metaType().flags() & QMetaType::PointerToQObject);
        QObject* sub = OfferedObject(*row);
        // The offered object is remembered even if it was already walked, because
        // SubObjectsChanged compares with it. Dropping sub alone stops the cycle: a child's
        // pointer back to its parent gets an ordinary cell instead of the parent's rows again.
        row->offered = sub;
        if (sub && walked.Contains(WalkId(sub))) sub = nullptr;
        row->sub = sub;
        if (sub) {
            row->checked = QueryObject<ICheckedProperty>(sub);
            row->collection = QueryObject<IInspectableCollection>(sub);
        }
        if (!sub) {
            FGrid->setItemWidget(row->item, 1, MakeCell(*row));
        } else if (row->collection) {
            FGrid->setItemWidget(row->item, 1, MakeCollectionCell(*row));
        } else if (ComPtr<ICheckedProperty> checked = row->checked) {
            auto* check = new QCheckBox;
            check->setObjectName("CheckedProperty");
            row->value = row->cell = check;
            QObject::connect(check, &QCheckBox::toggled, check, [this, checked](bool on) {
                // If SetChecked raises, the message has been shown and no change is reported.
                if (!Guarded([&] { checked->SetChecked(on); })) return;
                Changed();
            });
            FGrid->setItemWidget(row->item, 1, check);
        }
        // The row moves into FRows, and the calls below append more rows. The vector may then move
        // its smart pointers, but the row itself stays at this address.
        TPropRow* made = row.get();
        FRows.push_back(std::move(row));
        if (sub) {
            // The object's rows stand under the property's, which shows the object's name.
            ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(sub);
            if (!made->checked && !made->collection)
                made->item->setText(1, inspectable ? QString::fromStdString(inspectable->GetObjectName()) : QString());
            AddRows(sub, made->item, made->name + ".", walked);
            if (made->collection) AddItemRows(*made, walked);
            made->item->setExpanded(true);
        }
    }
}

// What the object gives through IInspectable comes first; reading the pointer from the property is
// the second choice. Null means that the property has no object to open.
QObject* TStandInObjectInspector::OfferedObject(const TPropRow& row) {
    QObject* object = row.level->object;
    if (!object) return nullptr;
    if (row.level->inspectable)
        if (QObject* sub = row.level->inspectable->GetPropObject(row.prop)) return sub;
    if (!row.readsObject) return nullptr;
    return object->metaObject()->property(row.index).read(object).value<QObject*>();
}

// Compares what the rows were built from with what the objects offer now. A collection differs
// when its count or any item at its position differs, so a mere change of order also makes the
// rows anew.
bool TStandInObjectInspector::SubObjectsChanged() const {
    for (const auto& row : FRows) {
        if (!row->level->object) return true;  // a property's object went
        if (OfferedObject(*row) != row->offered) return true;
        if (!row->collection) continue;
        const int32_t count = row->collection->GetCount();
        if (count != static_cast<int32_t>(row->items.size())) return true;
        for (int32_t i = 0; i < count; ++i)
            if (row->collection->GetItem(i) != row->items[static_cast<size_t>(i)]) return true;
    }
    return false;
}

// Items and itemRows grow together, a null item included, so an index into one fits the other.
void TStandInObjectInspector::AddItemRows(TPropRow& row, ZvIntegerSet& walked) {
    for (int32_t i = 0; i < row.collection->GetCount(); ++i) {
        QObject* item = row.collection->GetItem(i);
        row.items.push_back(item);
        ComPtr<IInspectable> inspectable = item ? QueryObject<IInspectable>(item) : ComPtr<IInspectable>();
        auto* itemRow = new QTreeWidgetItem(
            row.item, {QString::number(i + 1),
                       inspectable ? QString::fromStdString(inspectable->GetObjectName()) : QString()});
        row.itemRows.push_back(itemRow);
        // An item already shown elsewhere keeps its numbered row but gets no property rows under
        // it.
        if (item && !walked.Contains(WalkId(item)))
            AddRows(item, itemRow, row.name + "[" + std::to_string(i) + "].", walked);
        itemRow->setExpanded(true);
    }
}

QWidget* TStandInObjectInspector::MakeCollectionCell(TPropRow& row) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(row.sub);
    layout->addWidget(new QLabel(inspectable ? QString::fromStdString(inspectable->GetObjectName()) : QString()), 1);
    row.value = row.cell = box;
    const int32_t options = row.collection->GetOptions();
    IInspectableCollection* items = row.collection.Get();
    TPropRow* at = &row;
    const auto button = [&](const char* name, const char* text, std::function<int32_t()> change) {
        auto* b = new QToolButton(box);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        layout->addWidget(b);
        // The row is passed on by name because a change of items normally leads to new rows, among
        // which the old row no longer exists.
        const std::string rowName = row.name;
        QObject::connect(b, &QToolButton::clicked, box, [this, change, rowName] { ChangeItems(change, rowName); });
    };
    if (options & kOICollectionAddDelete) {
        button("AddItem", "+", [this, at, items] {
            // Without a current item the index of the last one is passed, which is -1 for an empty
            // collection. What Add returns becomes the current item.
            const int32_t current = CurrentItem(*at);
            return items->Add(current >= 0 ? current : items->GetCount() - 1);
        });
        button("DeleteItem", "−", [this, at, items] {
            // The button is disabled without a current item, so the index is valid here.
            // Afterwards the selection stays at the same place or falls back to the last item:
            // deleting index 2 of three items gives min(2, 1) = 1, and deleting the sole item
            // gives -1, no selection.
            const int32_t current = CurrentItem(*at);
            items->DeleteAt(current);
            return std::min(current, items->GetCount() - 1);
        });
    }
    if (options & kOICollectionMove) {
        button("MoveUp", "↑", [this, at, items] {
            // Enabled from the second item on, so current - 1 is not negative. The returned index
            // moves the selection along by one.
            const int32_t current = CurrentItem(*at);
            items->MoveItem(current - 1, current);
            return current - 1;
        });
        button("MoveDown", "↓", [this, at, items] {
            const int32_t current = CurrentItem(*at);
            items->MoveItem(current + 1, current);
            return current + 1;
        });
    }
    return box;
}

int32_t TStandInObjectInspector::CurrentItem(const TPropRow& row) const {
    // Climbs from the current row to its ancestors, so a property inside an item counts as that
    // item. Rows outside the collection give -1.
    for (QTreeWidgetItem* item = FGrid ? FGrid->currentItem() : nullptr; item; item = item->parent())
        for (size_t i = 0; i < row.itemRows.size(); ++i)
            if (row.itemRows[i] == item) return static_cast<int32_t>(i);
    return -1;
}

void TStandInObjectInspector::ChangeItems(const std::function<int32_t()>& change, const std::string& rowName) {
    int32_t current = -1;
    // An operation that raised reports no change and leaves the wish for a selection untouched.
    if (!Guarded([&] { current = change(); })) return;
    // Must be set before Changed, which can rebuild the rows at once and uses the name up. Row
    // "Columns" with index 2 gives "Columns[2]".
    FCurrentAfterBuild = current >= 0 ? rowName + "[" + std::to_string(current) + "]" : std::string();
    Changed();
}

// Follows the current row: with three items and the first one current, delete and down are enabled
// and up is not.
void TStandInObjectInspector::UpdateItemButtons() {
    for (const auto& row : FRows) {
        if (!row->collection || !row->cell) continue;
        const int32_t current = CurrentItem(*row);
        const int32_t count = static_cast<int32_t>(row->itemRows.size());
        const std::pair<const char*, bool> states[] = {
            {"DeleteItem", current >= 0},
            {"MoveUp", current > 0},
            {"MoveDown", current >= 0 && current < count - 1},
        };
        for (const auto& [name, enabled] : states)
            if (auto* b = row->cell->findChild<QToolButton*>(name)) b->setEnabled(enabled);
    }
}

// The value is the widget that shows and edits; the cell is what the grid holds. They are the same
// unless an edit button is wanted, when a box holds both side by side.
QWidget* TStandInObjectInspector::MakeCell(TPropRow& row) {
    QWidget* value = row.editor ? MakeEditorWidget(row) : MakePlainWidget(row);
    row.value = row.cell = value;
    TPropOptions options = Options(row);
    // The editor may add the edit button flag to the options the property already has.
    if (row.editor) row.editor->GetOptions(options);
    if (!(options.flags & kOIEditButton)) return value;
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    value->setParent(box);
    layout->addWidget(value, 1);
    auto* button = new QToolButton(box);
    button->setObjectName("EditButton");
    button->setText(QStringLiteral("…"));
    layout->addWidget(button);
    row.cell = box;
    IPropertyEditor* editor = row.editor.Get();
    QObject::connect(button, &QToolButton::clicked, box, [this, editor] {
        if (editor && !Guarded([editor] { editor->EditButtonClick(); })) return;
        Changed();
    });
    return box;
}

// Picks the widget by what the editor offers: a combo box for a pick list, a line edit for text
// that may be edited now, otherwise a label. UpdateEditorRow tells the three apart by widget type,
// so the two methods must agree.
QWidget* TStandInObjectInspector::MakeEditorWidget(TPropRow& row) {
    IPropertyEditor* editor = row.editor.Get();
    if (ComPtr<IPropertyPicklist> list = row.editor.As<IPropertyPicklist>()) {
        auto* combo = new QComboBox;
        // QComboBox emits activated when the user picks and not when code sets the index, so
        // refilling the list does not come back here as a choice.
        QObject::connect(combo, &QComboBox::activated, combo, [this, list, combo](int index) {
            if (!Guarded([&] { list->PickListClick(index); })) {
                // A refused pick shows the row as it was.
                const QSignalBlocker blocker(combo);
                // The combo box already shows the refused row; the index stored by UpdateEditorRow
                // leads back to the former one.
                combo->setCurrentIndex(combo->property(kShownIndex).toInt());
                return;
            }
            Changed();
        });
        return combo;
    }
    ComPtr<IPropertyTextEdit> text = row.editor.As<IPropertyTextEdit>();
    if (text && text->CanEditShow() && !editor->IsReadOnly()) {
        auto* edit = new QLineEdit;
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, text, edit] {
            // editingFinished also comes when the field merely loses focus, so without this test
            // passing through a field would count as a change.
            if (!edit->isModified()) return;
            // Reset before the text is handed over: a message shown for a refused text takes the
            // focus, and the signal that may follow must not send the text a second time.
            edit->setModified(false);
            if (!Guarded([&] { text->SetEditText(edit->text().toStdString()); })) return;
            Changed();
        });
        return edit;
    }
    return new QLabel;
}

// The cell for a property without an editor: a label if it cannot be written, a check box for
// bool, a combo box for an enum, a line edit for the rest. The handlers hold the object through a
// QPointer, so a destroyed object is not written to.
QWidget* TStandInObjectInspector::MakePlainWidget(TPropRow& row) {
    QPointer<QObject> object = row.level->object;
    const QMetaProperty property = object->metaObject()->property(row.index);
    if (!property.isWritable()) return new QLabel;
    if (property.metaType().id() == QMetaType::Bool) {
        auto* check = new QCheckBox;
        QObject::connect(check, &QCheckBox::toggled, check, [this, property, object](bool on) {
            if (object) property.write(object, on);
            Changed();
        });
        return check;
    }
    // Flags are left to the line edit, since a combo box can hold one key and not a combination.
    if (property.isEnumType() && !property.isFlagType()) {
        auto* combo = new QComboBox;
        const QMetaEnum enumerator = property.enumerator();
        // The enum value is stored as item data because it need not equal the index: with values
        // 0, 10 and 20 the third item has index 2 and writes 20.
        for (int k = 0; k < enumerator.keyCount(); ++k)
            combo->addItem(Translated(*row.level, enumerator.key(k)), enumerator.value(k));
        QObject::connect(combo, &QComboBox::activated, combo, [this, property, object, combo](int index) {
            if (object) property.write(object, combo->itemData(index).toInt());
            Changed();
        });
        return combo;
    }
    auto* edit = new QLineEdit;
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, property, object, edit] {
        if (!edit->isModified() || !object) return;
        edit->setModified(false);
        QVariant value(edit->text());
        // A text that is no value of the property's type leaves the property as it was.
        if (value.convert(property.metaType())) property.write(object, value);
        Changed();
    });
    return edit;
}

QIcon TStandInObjectInspector::RowIcon(const TPickListRow& pick) const {
    // The row's own list goes before the inspector's common one.
    const auto* list = pick.images ? dynamic_cast<const platform::TImageList*>(pick.images) : FImages;
    // Index 0 and below mean no icon, as does an index past the end of the list.
    if (!list || pick.image_index <= 0 || pick.image_index >= list->Count()) return {};
    QPixmap pixmap(list->Width(), list->Height());
    // A new pixmap has undefined contents, so it is cleared before an image with transparent parts
    // is drawn.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        list->Draw(painter, 0, 0, pick.image_index);
    }
    return QIcon(pixmap);
}

void TStandInObjectInspector::UpdateValues() {
    if (!FObject || !FGrid) return;
    if (SubObjectsChanged()) {
        // A property now stands for another object (or none): its rows are made again.
        const std::vector<QPointer<QObject>> objects = FObjects;
        // Clear resets FObject, and Build needs it, so it is saved and put back.
        QObject* shown = FObject;
        Clear();
        FObjects = objects;
        FObject = shown;
        Build();
        return;
    }
    // While this is set Changed returns at once, so signals caused by filling the cells are not
    // taken for the user's edits.
    FUpdating = true;
    for (auto& row : FRows) UpdateRow(*row);
    FUpdating = false;
}

void TStandInObjectInspector::UpdateRow(TPropRow& row) {
    TPropOptions options = Options(row);
    const bool hidden = options.flags & kOIHidden;
    row.item->setHidden(hidden);
    // A hidden row's value is not read, nor is its editor asked for anything.
    if (hidden) return;
    if (!row.sub) {
        ShowValue(row);
        // Asked after ShowValue, in which the editor reread its value, so the image and the
        // highlighting fit the value now shown.
        if (row.editor) Guarded([&] { row.editor->GetOptions(options); });
    } else if (auto* check = row.checked ? qobject_cast<QCheckBox*>(row.value) : nullptr) {
        // setChecked would otherwise emit toggled and write the state back to the object.
        const QSignalBlocker blocker(check);
        check->setChecked(row.checked->IsChecked());
    }
    // Flag 64: nothing set up yet, the label stands out; the options' image stands before it.
    QFont font = row.item->font(0);
    font.setBold(options.flags & kOIHighlighted);
    row.item->setFont(0, font);
    // A pick list row serves here just to carry the list and the index to RowIcon.
    TPickListRow image;
    image.images = options.images;
    image.image_index = options.image_index;
    row.item->setIcon(0, RowIcon(image));
}

// Expects a row without sub-rows and with a living object. UpdateValues sees to the latter, since
// it rebuilds when an object is gone.
void TStandInObjectInspector::ShowValue(TPropRow& row) {
    QWidget* widget = row.value;
    const QSignalBlocker blocker(widget);
    if (row.editor) {
        // An editor that cannot read the objects now leaves the row as it showed.
        Guarded([&] { UpdateEditorRow(row, widget); });
        return;
    }
    QObject* object = row.level->object;
    const QMetaProperty property = object->metaObject()->property(row.index);
    const QVariant value = property.read(object);
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setChecked(value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A value that is no key of the enum is not found, and index -1 leaves the combo box
        // without a selection.
        combo->setCurrentIndex(combo->findData(value.toInt()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value.toString());
        edit->setModified(false);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Shows the translated key of an enum. A number that matches no key, or a property that is
        // no enum, is shown as plain value text.
        const char* key = property.isEnumType() ? property.enumerator().valueToKey(value.toInt()) : nullptr;
        label->setText(key ? Translated(*row.level, key) : value.toString());
    }
}

void TStandInObjectInspector::UpdateEditorRow(TPropRow& row, QWidget* widget) {
    // Makes the editor reread the objects first; the calls below then ask for the value it has
    // just read.
    row.editor->UpdateValue();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        ComPtr<IPropertyPicklist> list = row.editor.As<IPropertyPicklist>();
        // Asked before the list is cleared, so an editor that raises here leaves the row as it
        // showed.
        const int current = list->PickListItemIndex();  // reads the item again
        combo->clear();
        for (int32_t i = 0; i < list->GetPickListCount(); ++i) {
            TPickListRow pick;
            list->GetPickListRow(i, pick);
            combo->addItem(RowIcon(pick), QString::fromStdString(pick.text));
        }
        combo->setCurrentIndex(current);
        combo->setProperty(kShownIndex, current);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        ComPtr<IPropertyTextEdit> text = row.editor.As<IPropertyTextEdit>();
        // Both the text and the mask are asked of the editor before the field is touched. The mask
        // is then set before the text, because QLineEdit fits a text to the mask in force when it
        // is set.
        const std::string value = text->GetEditText();
        edit->setInputMask(QtEditMask(text->GetEditMask()));
        edit->setText(QString::fromStdString(value));
        edit->setModified(false);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(QString::fromStdString(row.editor->GetValue()));
    }
}

// The common end of all edits. With a host the refresh is left to the host, which is told of the
// change; without one the inspector rereads the values, and where needed the rows, itself.
void TStandInObjectInspector::Changed() {
    if (FUpdating) return;
    if (FHost)
        FHost->PropertyChanged();
    else
        UpdateValues();
}

// Takes the full row name, such as "Font.Size" or "Columns[0].Title", and compares it exactly;
// FindPath is the tolerant search.
TStandInObjectInspector::TPropRow* TStandInObjectInspector::Find(const std::string& propName) const {
    for (const auto& row : FRows)
        if (row->name == propName) return row.get();
    return nullptr;
}

// A hidden row counts as absent here, whereas ValueWidget returns the widget of a hidden row too.
QTreeWidgetItem* TStandInObjectInspector::Row(const std::string& propName) const {
    TPropRow* row = Find(propName);
    return row && !row->item->isHidden() ? row->item : nullptr;
}

QWidget* TStandInObjectInspector::ValueWidget(const std::string& propName) const {
    TPropRow* row = Find(propName);
    return row ? row->value : nullptr;
}

namespace {

// Holds no state: each inspector it makes is independent, and the registered editors are kept by
// whoever is passed in as registrator.
class TStandInObjectInspectorFactory : public TImplements<TInterfacedObject, IObjectInspectorFactory> {
public:
    void CreateObjectInspector(QWidget* parent, ComPtr<IObjectInspector>& inspector) override {
        inspector = ComPtr<IObjectInspector>(new TStandInObjectInspector(parent));
    }
    void RegisterStandardEditors(IPropertyEditorRegistrator* registrator) override {
        if (registrator) RegisterStandInEditors(*registrator);
    }
};

}  // namespace

ComPtr<IObjectInspectorFactory> CreateStandInObjectInspectorFactory() {
    return ComPtr<IObjectInspectorFactory>(new TStandInObjectInspectorFactory);
}

}  // namespace kiv
