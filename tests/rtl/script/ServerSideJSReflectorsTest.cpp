/*
 * Compares what the reflections behind script completion report with stored golden listings. A
 * reflection is a function that reports an object's members to a consumer; a reflector wraps one
 * in a provider, and a member may carry a further provider. The Listed overloads run either form
 * into a recorder, whose calls and providers the tests then compare, walk by member name or follow
 * recursively. kCatalogue and kReflectionsOnly supply the starting objects, while kNestedGolden
 * tells which golden listings a provider of a given name may have. Other tests use consumers that
 * raise, filter or count, and watch that providers are freed.
 */
#include "rtl/script/ServerSideJSReflectors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingConsumer.h"
#include "rtl/core/objects/Reflector.h"
#include "rtl/core/nodes/core_utils.h"

namespace kiv {
namespace {

using testing::GoldenListing;
using testing::NewRecorder;
using testing::OtherReferences;
using testing::ProviderName;
using testing::TConsumerFailure;
using testing::TRecordingConsumer;

using TReflection = void (*)(IReflectionConsumer*);
using TReflectorFn = ComPtr<IReflectionProvider> (*)();

// ColorsLibraryReflection can also be called with a colour table as second argument; this wrapper
// calls it with the consumer alone, which gives a function whose address fits TReflection and so a
// catalogue row.
void DefaultColors(IReflectionConsumer* consumer) { ColorsLibraryReflection(consumer); }

struct TCatalogueRow {
    // Names the golden listing and labels the row in failure traces. It tells rows apart where
    // provider names do not: "xmlverifyresult" and "xmlverifyvalue" both have the provider name
    // "XmlVerifyValue".
    const char* golden;
    TReflectorFn reflector;
    // Null for an object offered through its reflector only, as the two internet files and "tsnmp"
    // are; a test must check it before calling.
    TReflection reflection;
    // The provider's own name, compared letter for letter. Several objects may share one, as
    // "Library" does for strings, dates and log, so it cannot serve as a key.
    const char* providerName;
};

// A new row here enters both the golden check and the check with several threads. The object's
// nested providers need no rows of their own, but their names must be headings of kNestedGolden or
// the golden check fails.
const TCatalogueRow kCatalogue[] = {
    {"decimal", DecimalReflector, DecimalReflection, "Decimal"},
    {"formats", FormatsReflector, FormatsReflection, "Formats"},
    {"fonts", FontsReflector, FontsReflection, "Fonts"},
    {"borders", BordersReflector, BordersReflection, "Borders"},
    {"aligns", AlignsReflector, AlignsReflection, "Aligns"},
    {"colors", ColorsLibraryReflector, DefaultColors, "SctiptLibrary"},
    {"strings", StringsReflector, StringsReflection, "Library"},
    {"text", TextLibraryReflector, TextLibraryReflection, "Text"},
    {"dates", DatesReflector, DatesReflection, "Library"},
    {"taggedio", TaggedIOReflector, TaggedIOReflection, "TaggedIO"},
    {"datasource", DataSourceReflector, DataSourceReflection, "Datasource"},
    {"database", DataBaseReflector, DataBaseReflection, "DataBase"},
    {"sqlstatement", SqlStatementReflector, SqlStatementReflection, "SqlStatement"},
    {"callablestatement", CallableStatementReflector, CallableStatementReflection, "CallableStatement"},
    {"datasourcefield", FieldReflector, FieldReflection, "DataSourceField"},
    {"statistics", StatisticsReflector, StatisticsReflection, "Statistics"},
    {"datatypes", DataTypesReflector, DataTypesReflection, "DataTypes"},
    {"databasetypes", DatabaseTypesLibraryReflector, DatabaseTypesLibraryReflection, "SctiptLibrary"},
    {"metadata", MetadataReflector, MetadataReflection, "Metadata"},
    {"user", MetadataUserReflector, MetadataUserReflection, "User"},
    {"permissions", PermissionsReflector, PermissionsReflection, "Permissions"},
    {"replications", ReplicationsReflector, ReplicationsReflection, "Replications"},
    {"mail", MailReflector, MailReflection, "Mail"},
    {"system", SystemLibraryReflector, SystemLibraryReflection, "System"},
    {"process", RunnableProcessReflector, RunnableProcessReflection, "Process"},
    {"mutex", ScriptMutexReflector, ScriptMutexReflection, "Mutex"},
    {"server", ServerLibraryReflector, ServerLibraryReflection, "Server"},
    {"serverconnection", ServerConnectionReflector, ServerConnectionReflection, "ServerConnection"},
    {"session", SessionLibraryReflector, SessionLibraryReflection, "Session"},
    {"log", LogReflector, LogReflection, "Library"},
    {"syslog", SysLogLibraryReflector, SysLogLibraryReflection, "SysLog"},
    {"debug", DebugLibraryReflector, DebugLibraryReflection, "SctiptLibrary"},
    {"notifications", NotificationsLibraryReflector, NotificationsLibraryReflection, "Notifications"},
    {"requeststate", RequestStateReflector, RequestStateReflection, "RequestStateDialog"},
    {"net", NetReflector, NetReflection, "Net"},
    {"netlibrary", NetLibraryReflector, NetLibraryReflection, "SctiptLibrary"},
    {"filesystem", FileSystemLibraryReflector, FileSystemLibraryReflection, "SctiptLibrary"},
    {"internetbinaryfile", BinaryFileReflector, nullptr, "InternetBinaryFile"},
    {"internettextfile", TextFileReflector, nullptr, "InternetTextFile"},
    {"tsnmp", NetSnmpReflector, nullptr, "TSnmp"},
    {"graphics", GraphicsReflector, GraphicsReflection, "Graphics"},
    {"schemes", SchemesLibraryReflector, SchemesLibraryReflection, "SctiptLibrary"},
    {"scheme", SchemeReflector, SchemeReflection, "Scheme"},
    {"point", PointReflector, PointReflection, "Point"},
    {"shape", ShapeReflector, ShapeReflection, "Shape"},
    {"bounds", BoundsReflector, BoundsReflection, "Bounds"},
    {"layer", LayerReflector, LayerReflection, "Layer"},
    {"xml", XmlLibraryReflector, XmlLibraryReflection, "Xml"},
    {"xmlwriter", XmlWriterReflector, XmlWriterReflection, "XmlWriter"},
    {"excel", ExcelLibraryReflector, ExcelLibraryReflection, "Excel"},
    {"excelcellstyle", ExcelCellStyleReflector, ExcelCellStyleReflection, "ExcelCellStyle"},
    {"excelfont", ExcelFontReflector, ExcelFontReflection, "ExcelFont"},
    {"pdf", PdfLibraryReflector, PdfLibraryReflection, "Pdf"},
    {"crypto", CryptoLibraryReflector, CryptoLibraryReflection, "Crypto"},
    {"keystore", KeyStoreReflector, KeyStoreReflection, "KeyStore"},
    {"certstore", CertStoreReflector, CertStoreReflection, "CertStore"},
    {"certificate", CertificateReflector, CertificateReflection, "Certificate"},
    {"publickey", PublicKeyReflector, PublicKeyReflection, "PublicKey"},
    {"privatekey", PrivateKeyReflector, PrivateKeyReflection, "PrivateKey"},
    {"signatureinfo", SignatureInfoReflector, SignatureInfoReflection, "SignatureInfo"},
    {"signerinfo", SignerReflector, SignerReflection, "SignerInfo"},
    {"digest", DigestReflector, DigestReflection, "Digest"},
    {"signature", SignatureReflector, SignatureReflection, "Signature"},
    {"cipher", CipherReflector, CipherReflection, "Cipher"},
    {"mac", MACReflector, MACReflection, "MAC"},
    {"xmlcipher", XMLCipherReflector, XMLCipherReflection, "XMLCipher"},
    {"soapcipher", SoapCipherReflector, SoapCipherReflection, "SoapCipher"},
    {"xmlsignature", XMLSignatureReflector, XMLSignatureReflection, "XMLSignature"},
    {"soapsignature", SoapSignatureReflector, SoapSignatureReflection, "SoapSignature"},
    {"xmlverifyresult", XmlVerifyResultReflector, XmlVerifyResultReflection, "XmlVerifyValue"},
    {"xmlverifyvalue", XmlVerifyValueReflector, XmlVerifyValueReflection, "XmlVerifyValue"},
    {"httpsrequest", HttpsRequestReflector, HttpsRequestReflection, "HttpsRequest"},
};

// The objects listed by a reflection that has no reflector of its own, and the global list.
const struct {
    const char* golden;
    // Run on a consumer directly, so these rows have no provider whose name could be checked.
    TReflection reflection;
} kReflectionsOnly[] = {
    {"globals", AddCommonServerSideJSReflectors},
    {"documents", DocumentsReflection},
    {"soap", SoapLibraryReflection},
    {"soapmessage", SoapMessageReflection},
    {"soapname", SoapNameReflection},
    {"soapelement", SoapElementReflection},
    {"soapenvelope", SoapEnvelopeReflection},
    {"soapheader", SoapHeaderReflection},
    {"soapheaderelement", SoapHeaderElementReflection},
    {"soapbody", SoapBodyReflection},
    {"soapfault", SoapFaultReflection},
    {"soappart", SoapPartReflection},
    {"attachmentpart", SoapAttachmentPartReflection},
    {"httpsresponse", HttpsResponseReflection},
};

// The root of server-side completion: the global list wrapped in a provider, as the script
// editors do.
ComPtr<IReflectionProvider> GlobalRoot() { return Reflector("Global", AddCommonServerSideJSReflectors); }

// Every object that a provider handed over may describe, by the name of its provider: the
// catalogue's headings. Several objects share a provider name; the stand-alone network library,
// "Datasource", "DataSourceField", "Parameters", "RequestStateDialog" and the one-signer
// "XmlVerifyValue" are reached by their own reflectors only.
const std::map<std::string, std::vector<std::string>> kNestedGolden = {
    {"Formats", {"formats"}},
    {"Fonts", {"fonts"}},
    {"Borders", {"borders"}},
    {"Aligns", {"aligns"}},
    {"Mail", {"mail"}},
    {"Replications", {"replications"}},
    {"Metadata", {"metadata"}},
    {"Library", {"dates", "strings", "log"}},
    {"TaggedIO", {"taggedio"}},
    {"Permissions", {"permissions"}},
    {"Text", {"text"}},
    {"SysLog", {"syslog"}},
    {"Server", {"server"}},
    {"System", {"system"}},
    {"Notifications", {"notifications"}},
    {"Session", {"session"}},
    {"DataTypes", {"datatypes"}},
    {"SctiptLibrary", {"debug", "colors", "filesystem", "schemes", "databasetypes"}},
    {"Net", {"net"}},
    {"Graphics", {"graphics"}},
    {"Documents", {"documents"}},
    {"Decimal", {"decimal"}},
    {"Font", {"font"}},
    {"Statistics", {"statistics"}},
    {"Profiler", {"profiler"}},
    {"DataBase", {"database"}},
    {"SqlStatement", {"sqlstatement"}},
    {"CallableStatement", {"callablestatement"}},
    {"User", {"user"}},
    {"UserInterface", {"userinterface"}},
    {"TableUser", {"tableuser"}},
    {"ScriptNode", {"scriptnode"}},
    {"UserAccessRightsHistory", {"useraccessrightshistory"}},
    {"UserAccessRightsHistoryList", {"useraccessrightshistorylist"}},
    {"Replica", {"replica"}},
    {"MailMessage", {"mailmessage"}},
    {"MailAttachmentsList", {"mailattachmentslist"}},
    {"MailAttachment", {"mailattachment"}},
    {"SMTPConnection", {"smtpconnection"}},
    {"POP3Connection", {"pop3connection"}},
    {"MailMessageList", {"mailmessagelist"}},
    {"Process", {"process"}},
    {"Mutex", {"mutex"}},
    {"ServerConnection", {"serverconnection"}},
    {"Topics", {"topics"}},
    {"InternetBinaryFile", {"internetbinaryfile"}},
    {"InternetTextFile", {"internettextfile"}},
    {"TCRC32", {"tcrc32"}},
    {"TMD5", {"tmd5"}},
    {"TSnmp", {"tsnmp"}},
    {"EnumDirectory", {"enumdirectory"}},
    {"TextFileWriter", {"textfilewriter"}},
    {"ZipWriter", {"zipwriter"}},
    {"ZipWriterEntry", {"zipwriterentry"}},
    {"ZipReader", {"zipreader"}},
    {"ZipReaderEntry", {"zipreaderentry"}},
    {"GZipWriter", {"gzipwriter"}},
    {"WebCanvas", {"webcanvas"}},
    {"WebImage", {"webimage"}},
    {"Scheme", {"scheme"}},
    {"Point", {"point"}},
    {"Shape", {"shape"}},
    {"Bounds", {"bounds"}},
    {"Layer", {"layer"}},
    {"Xml", {"xml"}},
    {"XmlError", {"xmlerror"}},
    {"XmlDomElement", {"xmldomelement"}},
    {"XmlReader", {"xmlreader", "xmlsubreader"}},
    {"XmlWriter", {"xmlwriter"}},
    {"Soap", {"soap"}},
    {"SoapResult", {"soapresult"}},
    {"SoapMessage", {"soapmessage"}},
    {"SoapName", {"soapname"}},
    {"SoapElement", {"soapelement"}},
    {"SoapEnvelope", {"soapenvelope"}},
    {"SoapHeader", {"soapheader"}},
    {"SoapHeaderElement", {"soapheaderelement"}},
    {"SoapBody", {"soapbody"}},
    {"SoapFault", {"soapfault"}},
    {"SoapPart", {"soappart"}},
    {"AttachmentPart", {"attachmentpart"}},
    {"Excel", {"excel"}},
    {"ExcelWorkbook", {"excelworkbook"}},
    {"WorkbookSheetCells", {"workbooksheetcells"}},
    {"ExcelCellStyle", {"excelcellstyle"}},
    {"ExcelFont", {"excelfont"}},
    {"Pdf", {"pdf"}},
    {"PdfDocument", {"pdfdocument"}},
    {"Crypto", {"crypto"}},
    {"KeyStore", {"keystore"}},
    {"CertStore", {"certstore"}},
    {"Certificate", {"certificate"}},
    {"CertificateName", {"certificatename"}},
    {"PublicKey", {"publickey"}},
    {"PrivateKey", {"privatekey"}},
    {"SignatureInfo", {"signatureinfo"}},
    {"SignerInfo", {"signerinfo"}},
    {"Digest", {"digest"}},
    {"Signature", {"signature"}},
    {"Cipher", {"cipher"}},
    {"MAC", {"mac"}},
    {"XMLCipher", {"xmlcipher"}},
    {"SoapCipher", {"soapcipher"}},
    {"XMLSignature", {"xmlsignature"}},
    {"SoapSignature", {"soapsignature"}},
    {"XmlVerifyValue", {"xmlverifyresult"}},
    {"HttpsRequest", {"httpsrequest"}},
    {"HttpsResponse", {"httpsresponse"}},
};

// Each call makes a new recorder, so a listing never mixes with an earlier one. The recorder keeps
// a reference to every provider it is handed; dropping the returned pointer frees those that
// nobody else holds, which the lifetime tests below rely on.
ComPtr<TRecordingConsumer> Listed(IReflectionProvider* provider) {
    auto consumer = NewRecorder();
    provider->GetFields(consumer.Get());
    return consumer;
}

ComPtr<TRecordingConsumer> Listed(TReflection reflection) {
    auto consumer = NewRecorder();
    reflection(consumer.Get());
    return consumer;
}

// Where a walk by member names ends: the record of the last member followed and, when that member
// carries a provider, the provider (else null).
struct TWalkEnd {
    // The whole call as recorded, such as AddProperty "bounds" provider "Bounds", so a test can
    // check the arguments and the result text too.
    std::string record;
    ComPtr<IReflectionProvider> provider;
};

// Follows providers by member name as the completion of script editors does: the first member of
// each name counts, and a member with a type text only ends the walk. A path that goes on past
// such a member, or names a member the object lacks, fails the test.
// The first member of the listing named `member`, as a walk ends there; false when there is none.
bool FindMember(const TRecordingConsumer& listed, const std::string& member, TWalkEnd& end) {
    // Counts the provider-carrying calls passed so far. The recorder stores only the providers, in
    // call order, without a place for members that have a type text, so this count and not the
    // call's position finds the matching one. If the first and third calls carry providers, a
    // match on the third takes providers[1].
    size_t providerIndex = 0;
    for (const std::string& call : listed.calls) {
        const bool carries = call.find(" provider ") != std::string::npos;
        // The name starts after the first space: in AddMethod "tag" "name: String" the space is at
        // 9 and the opening quote at 10.
        const size_t nameAt = call.find(' ') + 1;
        // The compared length is the name, its two quotes and the space after them: for entry that
        // is 5 + 3 = 8 characters. With the closing quote included, a search for tag does not stop
        // at a longer name that begins with tag.
        if (call.compare(nameAt, member.size() + 3, testing::Quoted(member) + " ") == 0) {
            end.record = call;
            end.provider = carries ? listed.providers.at(providerIndex) : nullptr;
            return true;
        }
        // Reached only for a member that did not match, so the index still points at the matching
        // member's own provider when the test above succeeds.
        if (carries) ++providerIndex;
    }
    return false;
}

// Starts with an empty record and the root as current provider, then lists it and lets FindMember
// replace both for each name. An empty path returns the root itself. A failure is reported without
// ending the caller's test and gives a result with a null provider, which a caller has to expect.
TWalkEnd Walk(ComPtr<IReflectionProvider> root, const std::vector<std::string>& path) {
    TWalkEnd end{"", std::move(root)};
    for (const std::string& member : path) {
        // Tested before each step rather than after it, so a member with only a type text is
        // accepted as the last name of a path. For getNodeByID, parent the walk ends with the
        // record of parent and no provider; a third name would fail here.
        if (!end.provider) {
            ADD_FAILURE() << "the walk ended before " << member;
            return {};
        }
        // Lives for this step only. By the time it is released, FindMember has taken its own
        // reference to the chosen provider, so just the others go with the listing.
        const auto listed = Listed(end.provider.Get());
        if (!FindMember(*listed, member, end)) {
            ADD_FAILURE() << "no member " << member;
            return {};
        }
    }
    return end;
}

// A ZIP reader entry has no row in the catalogue, so the failure test gets one by walking to it
// from the file system library.
ComPtr<IReflectionProvider> ZipReaderEntryOf() {
    return Walk(FileSystemLibraryReflector(), {"createZipReader", "entry"}).provider;
}

// The golden listing, among those of the objects named `name`, that `lines` is; empty for none.
std::string MatchingGolden(const std::string& name, const std::vector<std::string>& lines) {
    // An unknown heading and a listing that fits none of the heading's objects both give an empty
    // name, which callers treat as a failure.
    const auto known = kNestedGolden.find(name);
    if (known == kNestedGolden.end()) return {};
    // Whole listings are compared, in length and order, since the name alone does not settle the
    // object. A provider named "XmlReader" is "xmlreader" or "xmlsubreader", depending on which
    // listing it equals.
    for (const std::string& golden : known->second)
        if (GoldenListing(golden) == lines) return golden;
    return {};
}

// Lists every provider the listing hands over, and theirs in turn, once per object: each lists
// the golden listing of an object of its name. Adds the golden listings reached to `reached`.
void ExpectNestedGolden(const TRecordingConsumer& listed, std::set<std::string>& reached) {
    for (const auto& nested : listed.providers) {
        const std::string name = ProviderName(nested.Get());
        const auto inner = Listed(nested.Get());
        const std::string golden = MatchingGolden(name, inner->Lines());
        // A fatal assertion returns from this call only; the callers above it go on with their
        // next provider, so one run can show several failures.
        ASSERT_FALSE(golden.empty()) << name;
        // Descends only on the first meeting with a golden listing. Objects that hand over their
        // own kind, such as "tmd5" through update, would otherwise recurse without end. A later
        // provider of the same kind is still compared, as above, but not followed.
        if (reached.insert(golden).second) ExpectNestedGolden(*inner, reached);
    }
}

// The provider and its reflection report the object's golden listing call by call, and every
// provider a member carries, at any depth, lists its own object's golden listing in turn; every
// object reached only as a result is reached from some global object.
TEST(ServerSideCatalogue, EveryObjectListsItsGoldenListing) {
    // Shared by all rows, so an object met under one row is not followed again under another. It
    // receives nested objects only: a row's own listing counts as reached when some member carries
    // it.
    std::set<std::string> reached;
    for (const TCatalogueRow& row : kCatalogue) {
        SCOPED_TRACE(row.golden);
        const std::vector<std::string> golden = GoldenListing(row.golden);
        const ComPtr<IReflectionProvider> provider = row.reflector();
        EXPECT_EQ(ProviderName(provider.Get()), row.providerName);
        const auto listed = Listed(provider.Get());
        EXPECT_EQ(listed->Lines(), golden);
        // Where both forms exist they must report the same lines, so the provider may add or drop
        // nothing.
        if (row.reflection) {
            EXPECT_EQ(Listed(row.reflection)->Lines(), golden);
        }
        EXPECT_EQ(listed->scriptTypeAsked, 0);
        ExpectNestedGolden(*listed, reached);
    }
    for (const auto& row : kReflectionsOnly) {
        SCOPED_TRACE(row.golden);
        const auto listed = Listed(row.reflection);
        EXPECT_EQ(listed->Lines(), GoldenListing(row.golden));
        EXPECT_EQ(listed->scriptTypeAsked, 0);
        ExpectNestedGolden(*listed, reached);
    }
    // The check in the other direction: a heading whose object no member carries any more fails
    // here, which keeps the map from holding stale entries.
    for (const auto& [name, goldens] : kNestedGolden)
        for (const std::string& golden : goldens) EXPECT_TRUE(reached.count(golden)) << name << " " << golden;
}

// A second listing of one provider reports the same members with providers of its own.
TEST(ServerSideCatalogue, ListingTwiceMakesNewNestedProviders) {
    // Every reflector in this list must make an object with at least one provider-carrying member;
    // the assertion on the first listing's providers below fails for one that has none.
    for (TReflectorFn reflector : {FontsReflector,
                                   DataSourceReflector,
                                   DataBaseReflector,
                                   SqlStatementReflector,
                                   DataTypesReflector,
                                   MetadataReflector,
                                   MailReflector,
                                   SystemLibraryReflector,
                                   ServerLibraryReflector,
                                   DebugLibraryReflector,
                                   NotificationsLibraryReflector,
                                   NetReflector,
                                   FileSystemLibraryReflector,
                                   GraphicsReflector,
                                   SchemeReflector,
                                   ShapeReflector,
                                   LayerReflector,
                                   GlobalRoot,
                                   XmlLibraryReflector,
                                   ExcelLibraryReflector,
                                   ExcelCellStyleReflector,
                                   ExcelFontReflector,
                                   PdfLibraryReflector,
                                   CryptoLibraryReflector,
                                   CertificateReflector,
                                   HttpsRequestReflector}) {
        const ComPtr<IReflectionProvider> provider = reflector();
        SCOPED_TRACE(ProviderName(provider.Get()));
        const auto first = Listed(provider.Get());
        const auto second = Listed(provider.Get());
        // The records hold provider names but no addresses, so two listings with different
        // provider objects can still be equal.
        EXPECT_EQ(first->calls, second->calls);
        ASSERT_FALSE(first->providers.empty());
        ASSERT_EQ(first->providers.size(), second->providers.size());
        // Both recorders are still alive, so no address can be reused and equal addresses would
        // mean a shared provider. For the debug library, with two provider-carrying members, the
        // set must reach 2 * 2 = 4.
        std::set<IReflectionProvider*> distinct;
        for (size_t i = 0; i < first->providers.size(); ++i) {
            distinct.insert(first->providers[i].Get());
            distinct.insert(second->providers[i].Get());
            // Counts references beyond the recorder's own; zero shows that the listed object keeps
            // no provider for a later listing.
            EXPECT_EQ(OtherReferences(first->providers[i].Get()), 0u);
            EXPECT_EQ(OtherReferences(second->providers[i].Get()), 0u);
        }
        EXPECT_EQ(distinct.size(), 2 * first->providers.size());
    }
}

// Single rows whose meaning the listings must keep, wherever they stand.
TEST(ServerSideCatalogue, RowsThatDifferFromTheirNeighbours) {
    struct TRow {
        TReflection reflection;
        // Counted from 0 in Lines(), where each entry of a constant table is an indented line of
        // its own. That is why the entry getConnectedUserIDs has index 6 in
        // ServerLibraryReflection although its whole table goes out in one call.
        size_t index;
        const char* line;
    };
    const TRow rows[] = {
        {DataSourceReflection, 0, R"(AddMethod "toString" "" "String")"},
        {DataSourceReflection, 4, R"(AddMethod "createCursor" "[Datasource parent,...]" "Cursor")"},
        {DataSourceReflection, 20, R"(AddMethod "fieldByName" "fieldName: String" "DataSourceField")"},
        {FontsReflection, 10, R"(AddMethod "createFont" "" provider "Font")"},
        {DecimalReflection, 9, R"(AddMethod "assign" "number" "Decimal")"},
        {DecimalReflection, 10, R"(AddMethod "equals" "number" "Boolean")"},
        {FormatsReflection, 7, R"(AddProperty "DATETIME_DD_MM_YYYY_HH_MM" "Number")"},
        {FormatsReflection, 11, R"(AddProperty "DATETIME_DD_MM_YYYY_HH_MM_SS" "Number")"},
        {TaggedIOReflection, 0, R"(AddMethod "createReader" "binaryObject: Object" "TaggedReader")"},
        {TaggedIOReflection, 2, R"(AddMethod "deserialize" "binaryObject: BinaryObject" "jsObject")"},
        {TextLibraryReflection, 8, R"(  property "DOCUMENT_BINARY" "" "number")"},
        {DatesReflection, 26, R"(AddMethod "time" "hour, min, sec, msec: Number|no parameters" "Date")"},
        {DatesReflection, 27, R"(AddMethod "date" "year, month, day: Number|no parameters" "Date")"},
        {StringsReflection, 6, R"(AddMethod "format" "format: String, ..." "String")"},
        {DatesReflection, 37, R"(AddMethod "format" "pattern: String; date: Date" "String")"},
        {SqlStatementReflection, 1, R"(AddMethod "setDateValue" "index: Number, value: Number" "void")"},
        {CallableStatementReflection, 1, R"(AddMethod "setDate" "index: Number, value: DateTime" "void")"},
        {MetadataReflection, 1, R"(AddMethod "getUsersWithRole" "groupID: number" "Number[]")"},
        {MetadataReflection, 10, R"(AddProperty "RESTRUCTURE_UPDATE" "Strategy")"},
        {MetadataReflection, 21, R"(AddProperty "NODE_ROLE" "роль")"},
        {MetadataUserReflection, 5, R"(AddProperty "roles: TScriptUserRoles" "Object")"},
        {ServerLibraryReflection, 6, R"(  method "getConnectedUserIDs" "" "")"},
        {ServerLibraryReflection, 9,
         R"(AddMethod "connectToServer" "server ,bd , user, password" provider "ServerConnection")"},
        {ServerConnectionReflection, 1, R"(  property "serverVersion" "" "String")"},
        {SessionLibraryReflection, 2, R"(  property "currentUserID" "" "double")"},
        {LogReflection, 0, R"(AddMethod "writeLine" "arg1: Object; arg2: Object; ..." "void")"},
        {SysLogLibraryReflection, 0, R"(AddMethod "writeLine" "..." "")"},
        {DebugLibraryReflection, 5, R"(AddMethod "exceptionToString" "exception: Object" "String")"},
        {NetLibraryReflection, 2,
         R"(AddMethod "openTextFile" "url: String [,charset:String]" provider "InternetTextFile")"},
        {FileSystemLibraryReflection, 5, R"(AddMethod "openTextFile" "pathname: String, cs: Object" "Object")"},
        {FileSystemLibraryReflection, 7, R"(AddMethod "readDirectory" "pathname: String" "String[]")"},
        {SchemeReflection, 8,
         R"(AddMethod "shapeByTilePoint" "point: TilePoint; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]" provider "Point")"},
        {GraphicsReflection, 0, R"(AddMethod "createCanvas2D" "width, height : Number" provider "WebCanvas")"},
        {SchemeReflection, 5, R"(AddMethod "shapeByID" "ID: Number" provider "Shape")"},
        {BoundsReflection, 0, R"(AddProperty "leftTop" "Point")"},
        {SoapMessageReflection, 11, R"(AddMethod "createName" "name[, prefix, uri]]" provider "SoapName")"},
        {SoapMessageReflection, 13, R"(AddMethod "clearParts" "" "")"},
        {XmlWriterReflection, 9, R"(AddMethod "saveToFile" "fileName: String [,codepage: String]" "")"},
        {PdfLibraryReflection, 0, R"(AddMethod "openPdfDocument" "o : Object" provider "PdfDocument")"},
        {CryptoLibraryReflection, 24,
         R"(AddMethod "createCipher" "privateKey,certtificate[,algName]" provider "Cipher")"},
        {CryptoLibraryReflection, 15, R"(AddProperty "URI_GOST_CIPHER" "String")"},
        {SignatureReflection, 4, R"(AddMethod "verify" "BinaryObject" "Boolean")"},
        {DigestReflection, 3, R"(AddMethod "setParameter" "param: String" "")"},
        {SoapCipherReflection, 3, R"(AddMethod "setResponceCertificate" "certificate" "")"},
        {XMLSignatureReflection, 3, R"(AddMethod "vefify" "data[,codepage]" provider "XmlVerifyValue")"},
        {SoapSignatureReflection, 1, R"(AddMethod "initSigner" "key,cert,name,id,name,id,name,id" "")"},
        {SignatureInfoReflection, 2, R"(AddProperty "certificates" "Array")"},
        {ExcelLibraryReflection, 1, R"(AddMethod "createWorkbook" "" provider "ExcelWorkbook")"},
        {ExcelLibraryReflection, 67, R"(AddProperty "CELL_TYPE_DATE" "Number")"},
        {ExcelCellStyleReflection, 14, R"(AddMethod "getFormat" "" "String")"},
        {AddCommonServerSideJSReflectors, 29, R"(AddMethod "Decimal" "" provider "Decimal")"},
        {AddCommonServerSideJSReflectors, 27, R"(AddProperty "Soap" provider "Soap")"},
    };
    for (const TRow& row : rows) {
        const auto lines = Listed(row.reflection)->Lines();
        // Stops the test on a listing that has become too short, before the index below would read
        // past its end.
        ASSERT_LT(row.index, lines.size()) << row.line;
        EXPECT_EQ(lines[row.index], row.line);
    }
}

// The call of the profiler object itself is its first member, reported with an empty name.
TEST(ServerSideCatalogue, ProfilerReportsItsUnnamedCallFirst) {
    const auto dataTypes = Listed(DataTypesReflection);
    ASSERT_EQ(dataTypes->providers.size(), 1u);
    const auto profiler = Listed(dataTypes->providers[0].Get());
    ASSERT_FALSE(profiler->calls.empty());
    EXPECT_EQ(profiler->calls.front(), R"(AddMethod "" "object: Object" "Object")");
    EXPECT_EQ(profiler->calls.back(), R"(AddProperty "profile" "Map")");
}

// The constant tables go out whole in one call each: a consumer that reads up to the last index
// reads every entry and no more.
TEST(ServerSideCatalogue, ConstantTablesGoOutInOneCallWithTheirLastIndex) {
    // Records each constant table apart from the ordinary calls. The override does not pass the
    // call on to the recorder, so calls holds single members only.
    struct TBulkCount : TRecordingConsumer {
        std::vector<std::pair<int32_t, std::string>> bulks;  // last index, name of the last entry
        // lastIndex is the index of the last entry and not the number of entries, so the read
        // below stays inside the table. PermissionsReflection passes 9 for a table of ten entries,
        // the last of them DELETE_DATA.
        void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override {
            bulks.emplace_back(lastIndex, Fields[lastIndex].Name);
        }
    };
    const struct {
        TReflection reflection;
        int32_t lastIndex;
        const char* lastName;
    } rows[] = {
        {TaggedIOReflection, 15, "TAG_DATAMODEL_REF"},    {TextLibraryReflection, 10, "DOCUMENT_ODP"},
        {PermissionsReflection, 9, "DELETE_DATA"},        {ServerLibraryReflection, 7, "isUserConnected"},
        {ServerConnectionReflection, 8, "executeModule"}, {SessionLibraryReflection, 12, "compareServerVersion"},
    };
    for (const auto& row : rows) {
        ComPtr<TBulkCount> consumer(new TBulkCount);
        row.reflection(consumer.Get());
        ASSERT_EQ(consumer->bulks.size(), 1u);
        EXPECT_EQ(consumer->bulks[0].first, row.lastIndex);
        EXPECT_EQ(consumer->bulks[0].second, row.lastName);
    }
    // Nothing else of the catalogue is a constant table.
    for (TReflection reflection :
         {FormatsReflection, DataTypesReflection, DatabaseTypesLibraryReflection, AlignsReflection, BordersReflection,
          FontsReflection, DefaultColors, ExcelLibraryReflection, CryptoLibraryReflection, XmlLibraryReflection,
          SoapLibraryReflection, SoapElementReflection, PdfLibraryReflection, AddCommonServerSideJSReflectors}) {
        ComPtr<TBulkCount> consumer(new TBulkCount);
        reflection(consumer.Get());
        // These objects report their constants member by member, so a consumer that handles only
        // single members misses none of them.
        EXPECT_TRUE(consumer->bulks.empty());
    }
}

// A walk from "Strings" never reaches the members of "Dates", though both are named "Library".
TEST(ServerSideCatalogue, StringsAndDatesShareANameOnly) {
    const ComPtr<IReflectionProvider> strings = StringsReflector();
    const ComPtr<IReflectionProvider> dates = DatesReflector();
    // Equal names with unequal listings are the reason why a nested provider is identified by its
    // lines as well as by its name.
    EXPECT_EQ(ProviderName(strings.Get()), ProviderName(dates.Get()));
    EXPECT_NE(Listed(strings.Get())->calls, Listed(dates.Get())->calls);
}

// A colour table that tests lay out.
class TFixedColors final : public TColorTableView {
public:
    // Takes the entries by value and moves them in, so the table owns its data and does not depend
    // on the row it was built from.
    explicit TFixedColors(std::vector<TColorEntry> entries) : FEntries(std::move(entries)) {}
    int Count() const override { return static_cast<int>(FEntries.size()); }
    // at() throws std::out_of_range for an index outside the table; a negative index becomes a
    // very large size_t and is caught as well.
    TColorEntry Entry(int index) const override { return FEntries.at(static_cast<size_t>(index)); }

private:
    std::vector<TColorEntry> FEntries;
};

// The fourth value of an entry decides whether the reflection reports it and the third has no say:
// White with false, true becomes a property, Black with true, false does not. Each row gives a
// table and the properties it must yield, in table order.
TEST(ServerSideCatalogue, ColourPropertiesAreTheServerFlaggedEntriesBeforeTheMethods) {
    const std::vector<std::string> colors = GoldenListing("colors");
    // The last four lines of the golden listing are the methods, which follow the colour
    // properties whatever the table holds. They are taken from there, so a row needs to spell out
    // its properties only.
    const std::vector<std::string> methods(colors.end() - 4, colors.end());
    const struct {
        const char* what;
        std::vector<TColorEntry> table;
        std::vector<std::string> properties;
    } rows[] = {
        {"empty table", {}, {}},
        {"nothing for the server", {{0x000000, "Black", true, false}, {clWhite, "White", true, false}}, {}},
        {"an unflagged entry among flagged ones",
         {{0x0000FF, "Red", true, true}, {0x000000, "Black", true, false}, {clWhite, "White", false, true}},
         {R"(AddProperty "Red" "Color")", R"(AddProperty "White" "Color")"}},
        {"table order, not name order",
         {{clWhite, "White", true, true}, {0x000000, "Black", true, true}},
         {R"(AddProperty "White" "Color")", R"(AddProperty "Black" "Color")"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const TFixedColors table(row.table);
        auto consumer = NewRecorder();
        ColorsLibraryReflection(consumer.Get(), table);
        // For the empty table the expected listing is the four methods alone; for the table of
        // Red, Black and White it is Red, White and then the four methods.
        std::vector<std::string> expected = row.properties;
        expected.insert(expected.end(), methods.begin(), methods.end());
        EXPECT_EQ(consumer->calls, expected);
    }
}

// "Parameters": "count", then one property per name in the order given, each with a provider of
// its own named as the parameter and listing the parameter object.
TEST(ServerSideCatalogue, ParametersListCountThenEveryNameGiven) {
    const struct {
        const char* what;
        std::vector<std::string> names;
    } rows[] = {
        {"no names", {}},
        {"order kept", {"zeta", "alpha", "Параметр"}},
        {"repeats kept", {"a", "a"}},
        {"a parameter named count", {"count"}},
        {"an empty name", {""}},
    };
    const std::vector<std::string> parameter = GoldenListing("parameter");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The procedure refers to the row, which outlives the provider made for it in this
        // iteration.
        const ComPtr<IReflectionProvider> provider =
            ParametersReflector([&row](std::vector<std::string>& names) { names = row.names; });
        EXPECT_EQ(ProviderName(provider.Get()), "Parameters");
        const auto consumer = Listed(provider.Get());
        // count comes first even when a parameter has that name, so the row with the name count
        // expects two members called count: the number, then the parameter with its provider. The
        // names a, a give three calls and two providers.
        std::vector<std::string> expected = {R"(AddProperty "count" "Number")"};
        for (const std::string& name : row.names)
            expected.push_back("AddProperty " + testing::Quoted(name) + " provider " + testing::Quoted(name));
        EXPECT_EQ(consumer->calls, expected);
        ASSERT_EQ(consumer->providers.size(), row.names.size());
        std::set<IReflectionProvider*> distinct;
        for (const auto& each : consumer->providers) {
            distinct.insert(each.Get());
            EXPECT_EQ(OtherReferences(each.Get()), 0u);
            EXPECT_EQ(Listed(each.Get())->Lines(), parameter);
        }
        EXPECT_EQ(distinct.size(), row.names.size());
    }
}

TEST(ServerSideCatalogue, ParametersAskForTheNamesOnEveryListing) {
    std::vector<std::string> current = {"first"};
    // Like current, this is captured by reference and declared before the provider, so both
    // outlive the procedure it holds.
    int asked = 0;
    const ComPtr<IReflectionProvider> provider = ParametersReflector([&](std::vector<std::string>& names) {
        ++asked;
        names = current;
    });
    // Making the provider must not run the procedure; the names are fetched only when a listing
    // needs them.
    EXPECT_EQ(asked, 0);
    // One name and count make two calls. After the change below, three names and count make four,
    // so nothing is remembered from the first listing.
    EXPECT_EQ(Listed(provider.Get())->calls.size(), 2u);
    current = {"first", "second", "third"};
    EXPECT_EQ(Listed(provider.Get())->calls.size(), 4u);
    EXPECT_EQ(asked, 2);
}

// Null in place of a procedure is accepted and means that there are no names; the listing is then
// the count property alone and raises nothing.
TEST(ServerSideCatalogue, ParametersWithoutANamesProcedureListCountOnly) {
    const ComPtr<IReflectionProvider> provider = ParametersReflector(nullptr);
    EXPECT_EQ(Listed(provider.Get())->calls, std::vector<std::string>{R"(AddProperty "count" "Number")"});
}

// The names procedure, and what it holds, lives as long as the provider.
TEST(ServerSideCatalogue, ParametersKeepTheNamesProcedureWhileTheProviderLives) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    // The procedure captures held by value and so owns a second reference to the integer.
    ComPtr<IReflectionProvider> provider =
        ParametersReflector([held](std::vector<std::string>& names) { names.push_back(std::to_string(*held)); });
    // Gives up the test's own reference; from here only the copy inside the provider's procedure
    // keeps the integer alive.
    held.reset();
    EXPECT_FALSE(watch.expired());
    // The procedure reads the integer through its own copy: the value 0 becomes the name "0".
    EXPECT_EQ(Listed(provider.Get())->calls.back(), R"(AddProperty "0" provider "0")");
    // Releasing the last reference destroys the provider, and with it the procedure and the
    // integer.
    provider = nullptr;
    EXPECT_TRUE(watch.expired());
}

// A consumer that raises ends the listing at that member: nothing after it is reported, every
// provider the listing made is released, and the failure reaches the caller of GetFields.
TEST(ServerSideCatalogue, ConsumerFailureEndsTheListingAtThatMember) {
    // Makes a new provider with the names a, b and c on each call. Its listing is count, a, b, c,
    // so the second name is the third call, as the table has it.
    const auto parameters = [] {
        return ParametersReflector([](std::vector<std::string>& names) { names = {"a", "b", "c"}; });
    };
    const struct {
        const char* what;
        ComPtr<IReflectionProvider> provider;
        // Counted from 1: the call that raises instead of being recorded. In a listing without a
        // constant table it is one more than the index used by the row test above, so createFont,
        // at index 10 of Fonts, is 11 here.
        int raiseAt;
    } rows[] = {
        {"Datasource, 5th member", DataSourceReflector(), 5},
        {"Datasource, the database property", DataSourceReflector(), 33},
        {"Fonts, createFont", FontsReflector(), 11},
        {"Fonts, the second statistics", FontsReflector(), 13},
        {"DataTypes, the profiler", DataTypesReflector(), 18},
        {"TaggedIO, the tag table", TaggedIOReflector(), 4},
        {"Metadata, the first node type", MetadataReflector(), 17},
        {"Metadata, NODE_ROLE", MetadataReflector(), 22},
        {"Metadata, the last node type", MetadataReflector(), 60},
        {"Metadata, the table user", MetadataReflector(), 16},
        {"Mail, the second message", MailReflector(), 2},
        {"Server, after the constant table", ServerLibraryReflector(), 2},
        {"Net, the CRC provider", NetReflector(), 6},
        {"ZIP reader entry, inside the shared list", ZipReaderEntryOf(), 3},
        {"Parameters, count", parameters(), 1},
        {"Parameters, second name", parameters(), 3},
        {"globals, Soap", GlobalRoot(), 28},
        {"globals, Decimal", GlobalRoot(), 30},
        {"globals, Pdf", GlobalRoot(), 33},
        {"Excel, a constant", ExcelLibraryReflector(), 40},
        {"Crypto, the last factory", CryptoLibraryReflector(), 29},
        {"XML sub-reader, inside the base list", Walk(XmlLibraryReflector(), {"createReader", "subReader"}).provider,
         6},
        {"XML sub-reader, next", Walk(XmlLibraryReflector(), {"createReader", "subReader"}).provider, 10},
        {"SOAP header element, inside the shared list",
         Walk(GlobalRoot(), {"Soap", "createMessage", "header", "addHeaderElement"}).provider, 9},
        {"SOAP fault, detail", Walk(GlobalRoot(), {"Soap", "createMessage", "body", "addFault"}).provider, 22},
        {"cell style, getFont", ExcelCellStyleReflector(), 14},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A complete listing of the same provider supplies the expected calls, so the table states
        // only where to stop.
        const std::vector<std::string> whole = Listed(row.provider.Get())->calls;
        // A listing shorter than raiseAt would never raise, and the range built from whole below
        // could reach past its end.
        ASSERT_GE(whole.size(), static_cast<size_t>(row.raiseAt));
        auto consumer = NewRecorder(row.raiseAt);
        try {
            row.provider->GetFields(consumer.Get());
            // Reached only when GetFields returns normally, which means that the failure was
            // swallowed or the call was never made.
            ADD_FAILURE() << "no failure";
        } catch (const TConsumerFailure& failure) {
            EXPECT_EQ(failure.call, row.raiseAt);
        }
        // With raiseAt 5 the first four calls must be there and no more; with raiseAt 1, as for
        // the count of Parameters, the recorder must be empty.
        EXPECT_EQ(consumer->calls, std::vector<std::string>(whole.begin(), whole.begin() + row.raiseAt - 1));
        // The recorder still holds the providers it accepted before the failure; as their only
        // reference, it proves that the interrupted listing let go of its own while the exception
        // passed through.
        for (const auto& provider : consumer->providers) EXPECT_EQ(OtherReferences(provider.Get()), 0u);
    }
}

// Walks by member names from the global objects end where the catalogue says, at the object or the
// type text it names.
TEST(ServerSideCatalogue, WalksByMemberNameEndWhereTheCatalogueSays) {
    const struct {
        // A function rather than a provider, so each walk starts from a root made for it.
        TReflectorFn root;
        std::vector<std::string> path;
        // Checked together with the object, because the same member name can carry different
        // things: openTextFile hands over a provider in the network library but only the type text
        // Object in the file system library.
        const char* lastRecord;
        const char* golden;  // the object reached; nullptr: the walk ends at a type text
    } rows[] = {
        {MetadataReflector, {"getNodeByID", "parent"}, R"(AddProperty "parent" "ScriptNode")", nullptr},
        {MetadataReflector, {"getNodeByID", "owner"}, R"(AddProperty "owner" "ScriptNode")", nullptr},
        {MetadataReflector,
         {"getUserByID", "userInterface"},
         R"(AddProperty "userInterface" provider "UserInterface")",
         "userinterface"},
        {MetadataReflector,
         {"createUserAccessRightsHistory", "entities"},
         R"(AddProperty "entities" provider "UserAccessRightsHistoryList")",
         "useraccessrightshistorylist"},
        {ReplicationsReflector, {"createReplica"}, R"(AddMethod "createReplica" "" provider "Replica")", "replica"},
        {MailReflector,
         {"createMessage", "attachments", "add"},
         R"(AddMethod "add" "" provider "MailAttachment")",
         "mailattachment"},
        {MailReflector,
         {"createMessageFromDocument", "attachments", "addFile"},
         R"(AddMethod "addFile" "fileName: String" "MailAttachment")",
         nullptr},
        {MailReflector,
         {"createPop3Connection", "messages"},
         R"(AddProperty "messages" provider "MailMessageList")",
         "mailmessagelist"},
        {SystemLibraryReflector, {"lockMutex", "close"}, R"(AddMethod "close" "" "void")", nullptr},
        {SystemLibraryReflector,
         {"createProcess", "addArgument"},
         R"(AddMethod "addArgument" "String" "Process")",
         nullptr},
        {ServerLibraryReflector,
         {"connectToServer"},
         R"(AddMethod "connectToServer" "server ,bd , user, password" provider "ServerConnection")",
         "serverconnection"},
        {NotificationsLibraryReflector, {"topics", "add"}, R"(AddMethod "add" "double key" "Topic")", nullptr},
        {NetReflector, {"createSha256"}, R"(AddMethod "createSha256" "" provider "TMD5")", "tmd5"},
        {NetReflector, {"createCRC32", "value"}, R"(AddProperty "value" "Number")", nullptr},
        {NetReflector, {"createMD5", "value"}, R"(AddProperty "value" "String")", nullptr},
        {NetReflector, {"openTextFile", "Eof"}, R"(AddProperty "Eof" "Boolean")", nullptr},
        {FileSystemLibraryReflector,
         {"openTextFile"},
         R"(AddMethod "openTextFile" "pathname: String, cs: Object" "Object")",
         nullptr},
        {FileSystemLibraryReflector,
         {"enumDirectory", "enumDirectory"},
         R"(AddMethod "enumDirectory" "" provider "EnumDirectory")",
         "enumdirectory"},
        {FileSystemLibraryReflector,
         {"createZipWriter", "nextEntry"},
         R"(AddMethod "nextEntry" "entryName: String" provider "ZipWriterEntry")",
         "zipwriterentry"},
        {FileSystemLibraryReflector,
         {"createZipReader", "nextEntry"},
         R"(AddMethod "nextEntry" "[entryName: String]" provider "ZipReaderEntry")",
         "zipreaderentry"},
        {SchemesLibraryReflector,
         {"getScheme", "shapeByID", "bounds"},
         R"(AddProperty "bounds" provider "Bounds")",
         "bounds"},
        {SchemesLibraryReflector,
         {"getScheme", "shapeByID", "bounds", "rightBottom"},
         R"(AddProperty "rightBottom" "Point")",
         nullptr},
        {SchemesLibraryReflector,
         {"getScheme", "layer", "bounds", "leftTop"},
         R"(AddProperty "leftTop" "Point")",
         nullptr},
        {SchemesLibraryReflector,
         {"getScheme", "shapeByTilePoint"},
         R"(AddMethod "shapeByTilePoint" "point: TilePoint; [bindOnly: Boolean; ignoreTexts: Boolean; String layersConfig]" provider "Point")",
         "point"},
        {GraphicsReflector,
         {"createCanvas2D"},
         R"(AddMethod "createCanvas2D" "width, height : Number" provider "WebCanvas")",
         "webcanvas"},
        {GlobalRoot,
         {"Xml", "createReader", "subReader", "subReader"},
         R"(AddMethod "subReader" "" provider "XmlReader")",
         "xmlsubreader"},
        {GlobalRoot,
         {"Xml", "createReader"},
         R"(AddMethod "createReader" "xml: string" provider "XmlReader")",
         "xmlreader"},
        {GlobalRoot,
         {"Xml", "createReader", "tag", "tag"},
         R"(AddMethod "tag" "name: String|Number [,default: Object]" provider "XmlDomElement")",
         "xmldomelement"},
        {GlobalRoot, {"Xml", "validate"}, R"(AddMethod "validate" "xml, xsd: string" provider "XmlError")", "xmlerror"},
        {GlobalRoot,
         {"Xml", "createWriter", "tag"},
         R"(AddMethod "tag" "name: String, [text: String]" "XmlWriter")",
         nullptr},
        {GlobalRoot,
         {"Soap", "execute", "createXmlReader"},
         R"(AddMethod "createXmlReader" "" provider "XmlReader")",
         "xmlreader"},
        {GlobalRoot,
         {"Soap", "createMessage", "body", "fault", "detail"},
         R"(AddProperty "detail" provider "SoapElement")",
         "soapelement"},
        {GlobalRoot,
         {"Soap", "createMessage", "body", "addFault", "addDetail", "addElement"},
         R"(AddMethod "addElement" "name[, prefix, uri]" provider "SoapElement")",
         "soapelement"},
        {GlobalRoot,
         {"Soap", "createMessage", "header", "addHeaderElement"},
         R"(AddMethod "addHeaderElement" "name[, prefix, uri]" provider "SoapHeaderElement")",
         "soapheaderelement"},
        {GlobalRoot,
         {"Soap", "createMessage", "envelope", "elementName"},
         R"(AddProperty "elementName" provider "SoapName")",
         "soapname"},
        {GlobalRoot,
         {"Soap", "createMessage", "header", "headerElements"},
         R"(AddMethod "headerElements" "[filter]" "SoapHeaderElement[]")",
         nullptr},
        {GlobalRoot,
         {"Soap", "createMessage", "createName"},
         R"(AddMethod "createName" "name[, prefix, uri]]" provider "SoapName")",
         "soapname"},
        {GlobalRoot,
         {"Soap", "createMessage", "addPart"},
         R"(AddMethod "addPart" "contentType, data[, codepage]" provider "AttachmentPart")",
         "attachmentpart"},
        {GlobalRoot,
         {"Excel", "createWorkbook", "createSheet", "getCellStyle", "setFont", "getFont"},
         R"(AddMethod "getFont" "" provider "ExcelFont")",
         "excelfont"},
        {GlobalRoot,
         {"Excel", "openWorkbook", "readSheet"},
         R"(AddMethod "readSheet" "sheet : [Number, String]" provider "WorkbookSheetCells")",
         "workbooksheetcells"},
        {GlobalRoot,
         {"Excel", "openWorkbook", "createCellStyle"},
         R"(AddMethod "createCellStyle" "[o : ExcelCellStyle]" provider "ExcelCellStyle")",
         "excelcellstyle"},
        {GlobalRoot, {"Pdf", "openPdfDocument", "close"}, R"(AddMethod "close" "" "")", nullptr},
        {GlobalRoot,
         {"Crypto", "keyStore", "getCertificate", "issuer"},
         R"(AddProperty "issuer" provider "CertificateName")",
         "certificatename"},
        {GlobalRoot,
         {"Crypto", "certStore", "getCertificate", "publicKey"},
         R"(AddProperty "publicKey" provider "PublicKey")",
         "publickey"},
        {GlobalRoot,
         {"Crypto", "keyStore", "getCertificateChain"},
         R"(AddMethod "getCertificateChain" "alias: String" "Certificate[]")",
         nullptr},
        {GlobalRoot,
         {"Crypto", "certStore", "getCertificateChain"},
         R"(AddMethod "getCertificateChain" "alias: String" "Certificate[]")",
         nullptr},
        {GlobalRoot,
         {"Crypto", "keyStore", "getPrivateKey"},
         R"(AddMethod "getPrivateKey" "alias: String, pass: String" provider "PrivateKey")",
         "privatekey"},
        {GlobalRoot,
         {"Crypto", "createCipher", "createMac"},
         R"(AddMethod "createMac" "alg:String" provider "MAC")",
         "mac"},
        {GlobalRoot, {"Crypto", "signatureInfo", "certificates"}, R"(AddProperty "certificates" "Array")", nullptr},
        {GlobalRoot,
         {"Crypto", "signatureInfo", "signer"},
         R"(AddMethod "signer" "index: Integer" provider "SignerInfo")",
         "signerinfo"},
        {GlobalRoot,
         {"Crypto", "createXMLSignature", "vefify"},
         R"(AddMethod "vefify" "data[,codepage]" provider "XmlVerifyValue")",
         "xmlverifyresult"},
        {GlobalRoot,
         {"Crypto", "createSoapSignature", "vefify", "signers"},
         R"(AddProperty "signers" "XMLVerifyValue[]")",
         nullptr},
        {GlobalRoot,
         {"Crypto", "createHttpsRequest", "get"},
         R"(AddMethod "get" "URL: String" provider "HttpsResponse")",
         "httpsresponse"},
        {GlobalRoot, {"Documents"}, R"(AddProperty "Documents" provider "Documents")", "documents"},
        {GlobalRoot, {"Decimal", "add"}, R"(AddMethod "add" "number" "Decimal")", nullptr},
    };
    for (const auto& row : rows) {
        std::string trace;
        for (const std::string& step : row.path) trace += step + ".";
        SCOPED_TRACE(trace);
        const TWalkEnd end = Walk(row.root(), row.path);
        EXPECT_EQ(end.record, row.lastRecord);
        if (row.golden) {
            ASSERT_TRUE(end.provider);
            // The record gives only the provider's name, and createReader and subReader both give
            // "XmlReader"; comparing the listing tells which of the two objects was reached.
            EXPECT_EQ(Listed(end.provider.Get())->Lines(), GoldenListing(row.golden));
        } else {
            EXPECT_FALSE(end.provider);
        }
    }
}

// "WebCanvas": 27 members, four drawing methods twice each, the coordinate-list form first.
TEST(ServerSideCatalogue, WebCanvasReportsItsOverloadsInOrder) {
    const TWalkEnd canvas = Walk(GraphicsReflector(), {"createCanvas2D"});
    ASSERT_TRUE(canvas.provider);
    const auto listed = Listed(canvas.provider.Get());
    EXPECT_EQ(listed->calls.size(), 27u);
    std::vector<std::string> twice;
    // Starts at 1 because each call is compared with the one before it, which finds overloads only
    // where they stand next to each other.
    for (size_t i = 1; i < listed->calls.size(); ++i) {
        const std::string& call = listed->calls[i];
        // Cuts the call after the second quote, leaving the method and its quoted name. In
        // AddMethod "drawPolygon" "xy : Array" "void" the quotes stand at 10 and 22, so the first
        // 23 characters are kept.
        const std::string name = call.substr(0, call.find('"', call.find('"') + 1) + 1);
        if (listed->calls[i - 1].rfind(name + " ", 0) != 0) continue;
        twice.push_back(name);
        EXPECT_EQ(listed->calls[i - 1], name + R"( "x1, y1, x2, y2, ... : Number" "void")");
        EXPECT_EQ(call, name + R"( "xy : Array" "void")");
    }
    // Since names are added only for neighbouring pairs, this one comparison checks which methods
    // are doubled, that no other is, and their order.
    EXPECT_EQ(twice, (std::vector<std::string>{R"(AddMethod "strokePolygon")", R"(AddMethod "fillPolygon")",
                                               R"(AddMethod "drawPolygon")", R"(AddMethod "strokePolyline")"}));
}

// "Metadata": its sixteen members, then exactly what the node-type constants of the core report,
// "NODE_ROLE" sixth among them.
TEST(ServerSideCatalogue, MetadataEndsWithTheNodeTypeConstants) {
    const auto metadata = Listed(MetadataReflection);
    // The sixteen members of its own and the 44 node types checked below make up the 60.
    ASSERT_EQ(metadata->calls.size(), 60u);
    const auto nodeTypes = Listed(NodeTypeReflection);
    ASSERT_EQ(nodeTypes->calls.size(), 44u);
    // Comparing whole records also pins the order and the type texts of the constants, so Metadata
    // must pass the core's node types on unchanged.
    EXPECT_EQ(std::vector<std::string>(metadata->calls.begin() + 16, metadata->calls.end()), nodeTypes->calls);
    EXPECT_EQ(metadata->calls[15], R"(AddMethod "createTableUser" "[userID: Number]" provider "TableUser")");
    // 16 + 5 = 21 counted from 0 is the sixth constant. The type text is built from
    // GetNodeTypeName, so this follows the core's own naming; the row for index 21 in
    // RowsThatDifferFromTheirNeighbours fixes the literal word.
    EXPECT_EQ(metadata->calls[16 + 5], R"(AddProperty "NODE_ROLE" ")" + GetNodeTypeName(57, wcNominative) + "\"");
}

// "User" and "TableUser" share their first three members; past them each list is its own.
TEST(ServerSideCatalogue, UserAndTableUserBeginAlike) {
    const std::vector<std::string> first = {R"(AddProperty "accessLevel" "Number")",
                                            R"(AddProperty "activeDirectory" "Boolean")",
                                            R"(AddProperty "possibleLoginCount" "Number")"};
    for (const char* member : {"getUserByID", "createTableUser"}) {
        SCOPED_TRACE(member);
        const TWalkEnd end = Walk(MetadataReflector(), {member});
        ASSERT_TRUE(end.provider);
        const auto listed = Listed(end.provider.Get());
        ASSERT_GE(listed->calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(listed->calls.begin(), listed->calls.begin() + 3), first);
    }
    // The walk's result is a temporary that lives to the end of this statement, long enough for
    // its provider to be listed.
    const auto tableUser = Listed(Walk(MetadataReflector(), {"createTableUser"}).provider.Get());
    EXPECT_EQ(tableUser->calls.size(), 42u);
    // A table user offers nothing to follow further, unlike the user, whose userInterface carries
    // a provider.
    EXPECT_TRUE(tableUser->providers.empty());
}

// Every member that carries a provider gets one of its own, though several carry the same object.
TEST(ServerSideCatalogue, MembersOfOneObjectKindCarryProvidersOfTheirOwn) {
    const struct {
        // The two SOAP objects have only a reflection, so their rows wrap it in a lambda without
        // captures; the unary plus turns that into the plain function pointer this field holds.
        TReflectorFn reflector;
        // In listing order with repeats, one name for each member that carries a provider: the
        // network library has "TMD5" three times.
        std::vector<std::string> providerNames;
    } rows[] = {
        {MailReflector, {"MailMessage", "MailMessage", "SMTPConnection", "POP3Connection"}},
        {NetReflector, {"InternetBinaryFile", "InternetTextFile", "TCRC32", "TMD5", "TMD5", "TMD5", "TSnmp"}},
        {SchemeReflector, {"Point", "Point", "Shape", "Shape", "Shape", "Point", "Shape", "Layer"}},
        {DebugLibraryReflector, {"Statistics", "Statistics"}},
        {ExcelLibraryReflector, {"ExcelWorkbook", "ExcelWorkbook"}},
        {CertificateReflector, {"CertificateName", "CertificateName", "PublicKey"}},
        {HttpsRequestReflector, {"HttpsResponse", "HttpsResponse"}},
        {XmlLibraryReflector, {"XmlError", "XmlReader", "XmlWriter"}},
        {+[] { return Reflector("SoapBody", SoapBodyReflection); },
         {"SoapName", "SoapElement", "SoapElement", "SoapElement", "SoapElement", "SoapElement", "SoapElement",
          "SoapElement", "SoapFault", "SoapFault"}},
        {+[] { return Reflector("SoapMessage", SoapMessageReflection); },
         {"SoapEnvelope", "SoapHeader", "SoapBody", "SoapPart", "SoapName", "AttachmentPart"}},
    };
    for (const auto& row : rows) {
        // The listed provider is a temporary and is released at the end of this statement, while
        // the nested ones live on in the recorder and can still be asked for their names.
        const auto listed = Listed(row.reflector().Get());
        std::vector<std::string> names;
        std::set<IReflectionProvider*> distinct;
        for (const auto& provider : listed->providers) {
            names.push_back(ProviderName(provider.Get()));
            distinct.insert(provider.Get());
        }
        EXPECT_EQ(names, row.providerNames);
        // All of them are alive at once, so equal counts mean that no two members share an object.
        EXPECT_EQ(distinct.size(), names.size());
    }
    const auto zipReader = Listed(Walk(FileSystemLibraryReflector(), {"createZipReader"}).provider.Get());
    ASSERT_EQ(zipReader->providers.size(), 2u);
    EXPECT_NE(zipReader->providers[0].Get(), zipReader->providers[1].Get());
}

// The address under which the live-object set knows a provider of the catalogue.
const void* LiveAddress(IReflectionProvider* provider) {
    // The two casts go from the interface to the concrete class and then to its base
    // TInterfacedObject. In a class with several bases those subobjects can have different
    // addresses, so the interface pointer itself might not match what IsLiveObject knows. An
    // object of another class gives null.
    return static_cast<const TInterfacedObject*>(dynamic_cast<TReflectionProvider*>(provider));
}

// How many of the providers whose addresses were noted are alive.
size_t LiveCount(const std::vector<const void*>& made) {
    // A set, because memory freed in one step may be used for a provider of a later one: the same
    // address can then stand in the list several times and must count once.
    std::set<const void*> live;
    // Addresses are only looked up here, never followed, so it does no harm that the objects
    // behind them may be gone.
    for (const void* address : made)
        if (IsLiveObject(address)) live.insert(address);
    return live.size();
}

// Objects that return their own kind never recurse at listing time: each step of a walk of any
// depth lists one object, the providers of its other members are freed with the listing, the
// step before is freed as the walk drops it, and none is left once the walk is over.
TEST(ServerSideCatalogue, SelfChainingObjectsMakeOneProviderPerStep) {
    constexpr int kDepth = 50;
    const struct {
        std::vector<std::string> first;
        // The member followed at every later step; it must hand over an object with the same
        // listing.
        const char* again;
        const char* golden;
    } rows[] = {
        {{"Net", "createMD5"}, "update", "tmd5"},
        {{"FileSystem", "enumDirectory"}, "enumDirectory", "enumdirectory"},
        {{"Xml", "createReader", "tag"}, "tag", "xmldomelement"},
        {{"Xml", "createReader", "subReader"}, "subReader", "xmlsubreader"},
        {{"Soap", "createMessage", "envelope", "addElement"}, "parentElement", "soapelement"},
        {{"Soap", "createMessage", "body", "fault", "detail"}, "cdata", "soapelement"},
        {{"Excel", "createWorkbook", "createCellStyle"}, "setBorderType", "excelcellstyle"},
        {{"Excel", "createWorkbook", "createCellStyle"}, "setFormat", "excelcellstyle"},
        {{"Excel", "createWorkbook", "createFont"}, "setUnderline", "excelfont"},
        {{"Excel", "openWorkbook", "readSheet", "getCellStyle", "getFont"}, "setName", "excelfont"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.golden + std::string(" ") + row.again);
        const std::vector<std::string> golden = GoldenListing(row.golden);
        // Declared outside the block below, so the addresses can still be checked after the last
        // provider is released.
        std::vector<const void*> made;
        {
            ComPtr<IReflectionProvider> current = Walk(GlobalRoot(), row.first).provider;
            ASSERT_TRUE(current);
            made.push_back(LiveAddress(current.Get()));
            for (int step = 0; step < kDepth; ++step) {
                auto listed = Listed(current.Get());
                ASSERT_EQ(listed->Lines(), golden) << step;
                TWalkEnd next;
                ASSERT_TRUE(FindMember(*listed, row.again, next)) << step;
                ASSERT_TRUE(next.provider) << step;
                // Notes every provider of this listing before it is dropped, the chosen one
                // included, so a leak of any of them shows up in the counts.
                for (const auto& each : listed->providers) made.push_back(LiveAddress(each.Get()));
                // The recorder holds a second reference to the chosen provider and the only ones
                // to the rest. It has to go before the reference check, or that would find one too
                // many.
                listed = nullptr;
                EXPECT_EQ(OtherReferences(next.provider.Get()), 0u) << step;
                // The assignment releases the provider of the step before, the last reference to
                // it.
                current = next.provider;
                next.provider = nullptr;
                // One live provider at every depth shows that the chain neither builds ahead nor
                // keeps what it has left behind. Building a chain eagerly would leave more than
                // one here, or never come to an end.
                ASSERT_EQ(LiveCount(made), 1u) << step;
            }
        }
        // One address from the start and at least one from each of the 50 steps make 51 or more,
        // so the zero below is not the count of an empty list.
        EXPECT_GT(made.size(), static_cast<size_t>(kDepth));
        EXPECT_EQ(LiveCount(made), 0u);
    }
}

// The global list wrapped as the root of completion, followed breadth first through every member
// that carries a provider: each object is followed once (the self-chaining ones would never end
// otherwise), the walk runs out of new objects within 8 steps, every provider met bears a name of
// the catalogue's headings and lists an object of that name, every object of those headings is
// met, and no provider is left alive once the walk lets go.
TEST(ServerSideCatalogue, BreadthFirstWalkFromTheGlobalRootEnds) {
    // Bounds the walk: should each level keep producing new objects, the loop stops after 8 levels
    // with a frontier that is not empty, and the check after it fails instead of the walk running
    // on.
    constexpr int kMaxDepth = 8;
    std::vector<const void*> made;
    // Golden names already queued, marked when met and not when followed, so an object reached
    // from two parents of one level is queued once.
    std::set<std::string> met;
    int depth = 0;
    {
        std::vector<ComPtr<IReflectionProvider>> frontier = {GlobalRoot()};
        made.push_back(LiveAddress(frontier.front().Get()));
        while (!frontier.empty() && depth < kMaxDepth) {
            std::vector<ComPtr<IReflectionProvider>> next;
            for (const auto& provider : frontier) {
                // The recorder releases its providers at the end of this iteration; those queued
                // in next stay alive through their own references.
                const auto listed = Listed(provider.Get());
                for (const auto& nested : listed->providers) {
                    made.push_back(LiveAddress(nested.Get()));
                    const std::string name = ProviderName(nested.Get());
                    // Lists the nested provider here just to identify it; if it is new, it is
                    // listed a second time when the next level is followed.
                    const std::string golden = MatchingGolden(name, Listed(nested.Get())->Lines());
                    ASSERT_FALSE(golden.empty()) << name;
                    if (met.insert(golden).second) next.push_back(nested);
                }
            }
            frontier = std::move(next);
            ++depth;
        }
        EXPECT_TRUE(frontier.empty()) << "new objects still met at depth " << depth;
    }
    // The objects reached by their own reflectors only.
    const std::set<std::string> offTheGlobalPaths = {"database", "sqlstatement", "callablestatement"};
    for (const auto& [name, goldens] : kNestedGolden) {
        // The two counts are 0 or 1, so demanding that they differ puts each object in exactly one
        // of the sets. For "xml" they are 1 and 0, for "database" 0 and 1; an object that becomes
        // reachable but stays in the exception list gives 1 and 1 and fails.
        for (const std::string& golden : goldens)
            EXPECT_NE(met.count(golden), offTheGlobalPaths.count(golden)) << golden;
    }
    EXPECT_GT(made.size(), kNestedGolden.size());
    EXPECT_EQ(LiveCount(made), 0u);
}

// "Excel": its two methods, then 66 constants, each a member of its own; a consumer that keeps
// only the names of a prefix keeps every constant of that group and nothing else.
TEST(ServerSideCatalogue, ExcelReportsItsConstantsOneByOne) {
    // Keeps only the members whose names begin with prefix and passes them to the recorder.
    // Declaring some overloads hides the base class's others of the same name; the two using lines
    // bring them back.
    struct TPrefixConsumer : TRecordingConsumer {
        using TRecordingConsumer::AddMethod;
        using TRecordingConsumer::AddProperty;
        std::string prefix;
        void AddProperty(const std::string& Name, const std::string& TypeName) override {
            // rfind with position 0 looks for the prefix at the start only and distinguishes case,
            // so o keeps openWorkbook but neither createWorkbook nor any constant.
            if (Name.rfind(prefix, 0) == 0) TRecordingConsumer::AddProperty(Name, TypeName);
        }
        void AddProperty(const std::string& Name, IReflectionProvider* Provider) override {
            if (Name.rfind(prefix, 0) == 0) TRecordingConsumer::AddProperty(Name, Provider);
        }
        void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& Result) override {
            if (Name.rfind(prefix, 0) == 0) TRecordingConsumer::AddMethod(Name, Arguments, Result);
        }
        void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider* Provider) override {
            if (Name.rfind(prefix, 0) == 0) TRecordingConsumer::AddMethod(Name, Arguments, Provider);
        }
    };
    // The 2 methods and 66 constants. The groups below add up to the same: 19 borders, 19 fills, 7
    // cell types, 8 fonts, 8 horizontal and 5 vertical alignments make 66, so no constant lies
    // outside them.
    EXPECT_EQ(Listed(ExcelLibraryReflection)->calls.size(), 68u);
    const struct {
        const char* prefix;
        size_t kept;
        // Null in the rows that expect no constant; the checks of the first and last record are
        // then left out.
        const char* first;
        const char* last;
    } rows[] = {
        {"BORDER_S", 19, "BORDER_SIDE_TOP", "BORDER_STYLE_SLANTED_DASH_DOT"},
        {"BORDER_SIDE_", 5, "BORDER_SIDE_TOP", "BORDER_SIDE_ALL"},
        {"BORDER_STYLE_", 14, "BORDER_STYLE_NONE", "BORDER_STYLE_SLANTED_DASH_DOT"},
        {"FILL_", 19, "FILL_NO_FILL", "FILL_LEAST_DOTS"},
        {"CELL_TYPE_", 7, "CELL_TYPE_UNKNOWN", "CELL_TYPE_DATE"},
        {"FONT_", 8, "FONT_UNDERLINE_SINGLE", "FONT_OFFSET_SUPERSCRIPT"},
        {"HORIZONTAL_", 8, "HORIZONTAL_ALIGN_GENERAL", "HORIZONTAL_ALIGN_DISTRIBUTED"},
        {"VERTICAL_", 5, "VERTICAL_ALIGN_TOP", "VERTICAL_ALIGN_DISTRIBUTED"},
        {"o", 1, nullptr, nullptr},
        {"BORDER_X", 0, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prefix);
        ComPtr<TPrefixConsumer> consumer(new TPrefixConsumer);
        consumer->prefix = row.prefix;
        ExcelLibraryReflection(consumer.Get());
        ASSERT_EQ(consumer->calls.size(), row.kept);
        if (!row.first) continue;
        EXPECT_EQ(consumer->calls.front(), "AddProperty " + testing::Quoted(row.first) + R"( "Number")");
        EXPECT_EQ(consumer->calls.back(), "AddProperty " + testing::Quoted(row.last) + R"( "Number")");
    }
}

// The exported writer lists what "createWriter" of "Xml" gives.
TEST(ServerSideCatalogue, ExportedXmlWriterIsTheWriterOfXml) {
    const TWalkEnd created = Walk(GlobalRoot(), {"Xml", "createWriter"});
    ASSERT_TRUE(created.provider);
    const ComPtr<IReflectionProvider> exported = XmlWriterReflector();
    EXPECT_EQ(ProviderName(exported.Get()), ProviderName(created.provider.Get()));
    EXPECT_EQ(Listed(exported.Get())->calls, Listed(created.provider.Get())->calls);
    // exported is still held while the second call runs, so different addresses prove that this
    // call made a new provider.
    EXPECT_NE(exported.Get(), XmlWriterReflector().Get());
}

// The two verification objects share the name "XmlVerifyValue" and nothing else: a signature's
// verification lists "signers", the exported one a signer's certificate and public key.
TEST(ServerSideCatalogue, TwoVerificationObjectsShareOneName) {
    const ComPtr<IReflectionProvider> result = XmlVerifyResultReflector();
    const ComPtr<IReflectionProvider> value = XmlVerifyValueReflector();
    EXPECT_EQ(ProviderName(result.Get()), "XmlVerifyValue");
    EXPECT_EQ(ProviderName(value.Get()), "XmlVerifyValue");
    const auto results = Listed(result.Get());
    const auto values = Listed(value.Get());
    // The two listings do begin with the same member, so a glance at the first record would not
    // tell them apart.
    EXPECT_EQ(results->calls.front(), values->calls.front());
    EXPECT_NE(results->calls, values->calls);
    EXPECT_TRUE(results->providers.empty());
    // Guards the two indexed reads below; the order is the certificate first, then the public key.
    ASSERT_EQ(values->providers.size(), 2u);
    EXPECT_EQ(Listed(values->providers[0].Get())->Lines(), GoldenListing("certificate"));
    EXPECT_EQ(Listed(values->providers[1].Get())->Lines(), GoldenListing("publickey"));
    for (const char* signature : {"createXMLSignature", "createSoapSignature"}) {
        // Both kinds of signature must lead to the object that lists the signers, not to its
        // namesake.
        const TWalkEnd verified = Walk(CryptoLibraryReflector(), {signature, "vefify"});
        ASSERT_TRUE(verified.provider) << signature;
        EXPECT_EQ(Listed(verified.provider.Get())->calls, results->calls) << signature;
    }
}

// A names procedure that raises, having added names or not, reports nothing.
TEST(ServerSideCatalogue, FailingNamesProcedureReportsNothing) {
    // Covers a procedure that raises at once and one that has already added a name; the partly
    // filled list must be discarded in the second case.
    for (bool addsFirst : {false, true}) {
        SCOPED_TRACE(addsFirst);
        const ComPtr<IReflectionProvider> provider = ParametersReflector([addsFirst](std::vector<std::string>& names) {
            if (addsFirst) names.push_back("early");
            throw std::invalid_argument("names unavailable");
        });
        auto consumer = NewRecorder();
        EXPECT_THROW(provider->GetFields(consumer.Get()), std::invalid_argument);
        // Not even count is recorded, which shows that the names are fetched before the first
        // member is reported.
        EXPECT_TRUE(consumer->calls.empty());
        EXPECT_TRUE(consumer->providers.empty());
    }
}

// Providers listed from several threads at once report what one thread alone reports.
TEST(ServerSideCatalogue, ListingsFromSeveralThreadsAgree) {
    const std::vector<TCatalogueRow> rows(std::begin(kCatalogue), std::end(kCatalogue));
    std::vector<std::vector<std::string>> golden;
    // Loaded before the threads start; from then on rows and golden are only read, so they need no
    // lock.
    for (const TCatalogueRow& row : rows) golden.push_back(GoldenListing(row.golden));
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    // One counter per thread. Each thread writes to its own element only, so the increments do not
    // collide, and the assertion can wait until all threads have ended.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run; everything
        // else is captured by reference and outlives the join below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    // Each round makes its own provider, so 4 threads and 20 rounds list every row
                    // 80 times, with no provider shared between threads by the test.
                    const ComPtr<IReflectionProvider> provider = rows[i].reflector();
                    if (Listed(provider.Get())->Lines() != golden[i]) ++mismatches[static_cast<size_t>(t)];
                }
            }
        });
    }
    // Besides ending the threads, join makes their counts visible here, so mismatches may be read
    // only after it.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace kiv
