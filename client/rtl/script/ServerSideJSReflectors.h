// The catalogue of the objects that server-side scripts reach, for the completion of script editors:
// for each object type a provider (its type name and a listing of its members) and the listing
// itself. The catalogue only describes: it keeps no state, makes every provider anew and lists
// anew on every call, so providers may be listed from any thread. Whatever a consumer raises ends
// a listing at that member and passes on to the caller of GetFields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorNames.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/design/reflection_intf.h"

namespace kiv {

// Values and presentation.
ComPtr<IReflectionProvider> DecimalReflector();  // "Decimal"
void DecimalReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FormatsReflector();  // "Formats"
void FormatsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FontsReflector();  // "Fonts"
void FontsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BordersReflector();  // "Borders"
void BordersReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> AlignsReflector();  // "Aligns"
void AlignsReflection(IReflectionConsumer* Consumer);

// The named-colour table as the colour library reads it.
class TColorTableView {
public:
    virtual int Count() const = 0;
    virtual TColorEntry Entry(int index) const = 0;

protected:
    ~TColorTableView() = default;
};
// The table of ColorNames.
const TColorTableView& ColorNamesTableView() noexcept;

ComPtr<IReflectionProvider> ColorsLibraryReflector();  // "SctiptLibrary", over ColorNames
void ColorsLibraryReflection(IReflectionConsumer* Consumer);
// One property of type "Color" per entry flagged for the server, in table order, then the methods.
void ColorsLibraryReflection(IReflectionConsumer* Consumer, const TColorTableView& table);

// Strings, text, dates and tagged data.
ComPtr<IReflectionProvider> StringsReflector();  // "Library"
void StringsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> TextLibraryReflector();  // "Text"
void TextLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DatesReflector();  // "Library"
void DatesReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> TaggedIOReflector();  // "TaggedIO"
void TaggedIOReflection(IReflectionConsumer* Consumer);

// Databases, data sources, fields and parameters.
ComPtr<IReflectionProvider> DataSourceReflector();  // "Datasource"
void DataSourceReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DataBaseReflector();  // "DataBase"
void DataBaseReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SqlStatementReflector();  // "SqlStatement"
void SqlStatementReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> CallableStatementReflector();  // "CallableStatement"
void CallableStatementReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FieldReflector();  // "DataSourceField"
void FieldReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> StatisticsReflector();  // "Statistics"
void StatisticsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DataTypesReflector();  // "DataTypes"
void DataTypesReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DatabaseTypesLibraryReflector();  // "SctiptLibrary"
void DatabaseTypesLibraryReflection(IReflectionConsumer* Consumer);

// Fills the list with the names of a script's parameters.
using TParameterNamesProc = std::function<void(std::vector<std::string>& names)>;
// "Parameters": "count", then one property per name GetNames gives at listing time, in its order
// (repeats kept), each with a provider named as the parameter. The provider keeps GetNames and calls
// it anew on every listing; an empty GetNames gives no names.
ComPtr<IReflectionProvider> ParametersReflector(TParameterNamesProc GetNames);

// The listing of the global object "Documents", whose provider the global list of server-side
// scripts makes in place.
void DocumentsReflection(IReflectionConsumer* Consumer);

// Metadata, users, access rights and replication. "Metadata" ends with the node-type constants.
ComPtr<IReflectionProvider> MetadataReflector();  // "Metadata"
void MetadataReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> MetadataUserReflector();  // "User"
void MetadataUserReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PermissionsReflector();  // "Permissions"
void PermissionsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ReplicationsReflector();  // "Replications"
void ReplicationsReflection(IReflectionConsumer* Consumer);

// Mail.
ComPtr<IReflectionProvider> MailReflector();  // "Mail"
void MailReflection(IReflectionConsumer* Consumer);

// System, server, session, logging, debugging, notifications and the request-state dialog.
ComPtr<IReflectionProvider> SystemLibraryReflector();  // "System"
void SystemLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> RunnableProcessReflector();  // "Process"
void RunnableProcessReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ScriptMutexReflector();  // "Mutex"
void ScriptMutexReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ServerLibraryReflector();  // "Server"
void ServerLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ServerConnectionReflector();  // "ServerConnection"
void ServerConnectionReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SessionLibraryReflector();  // "Session"
void SessionLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> LogReflector();  // "Library"
void LogReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SysLogLibraryReflector();  // "SysLog"
void SysLogLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DebugLibraryReflector();  // "SctiptLibrary"
void DebugLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> NotificationsLibraryReflector();  // "Notifications"
void NotificationsLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> RequestStateReflector();  // "RequestStateDialog"
void RequestStateReflection(IReflectionConsumer* Consumer);

// Network and file system. The network objects that others reach too are exported by their reflectors.
ComPtr<IReflectionProvider> NetReflector();  // "Net"
void NetReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> NetLibraryReflector();  // "SctiptLibrary"
void NetLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> FileSystemLibraryReflector();  // "SctiptLibrary"
void FileSystemLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BinaryFileReflector();  // "InternetBinaryFile"
ComPtr<IReflectionProvider> TextFileReflector();    // "InternetTextFile"
ComPtr<IReflectionProvider> NetSnmpReflector();     // "TSnmp"

// Graphics and schemes.
ComPtr<IReflectionProvider> GraphicsReflector();  // "Graphics"
void GraphicsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SchemesLibraryReflector();  // "SctiptLibrary"
void SchemesLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SchemeReflector();  // "Scheme"
void SchemeReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PointReflector();  // "Point"
void PointReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ShapeReflector();  // "Shape"
void ShapeReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> BoundsReflector();  // "Bounds"
void BoundsReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> LayerReflector();  // "Layer"
void LayerReflection(IReflectionConsumer* Consumer);

// XML. "XmlWriter" is also reached from "createWriter" of "Xml"; its writing methods name their
// result by type text only.
ComPtr<IReflectionProvider> XmlLibraryReflector();  // "Xml"
void XmlLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> XmlWriterReflector();  // "XmlWriter"
void XmlWriterReflection(IReflectionConsumer* Consumer);

// SOAP. The global list makes the provider of "Soap" in place, and the SOAP objects' providers are
// made in place by the listings that reach them; every SOAP element kind reports the 18 members of
// "SoapElement" first.
void SoapLibraryReflection(IReflectionConsumer* Consumer);         // "Soap"
void SoapMessageReflection(IReflectionConsumer* Consumer);         // "SoapMessage"
void SoapNameReflection(IReflectionConsumer* Consumer);            // "SoapName"
void SoapElementReflection(IReflectionConsumer* Consumer);         // "SoapElement"
void SoapEnvelopeReflection(IReflectionConsumer* Consumer);        // "SoapEnvelope"
void SoapHeaderReflection(IReflectionConsumer* Consumer);          // "SoapHeader"
void SoapHeaderElementReflection(IReflectionConsumer* Consumer);   // "SoapHeaderElement"
void SoapBodyReflection(IReflectionConsumer* Consumer);            // "SoapBody"
void SoapFaultReflection(IReflectionConsumer* Consumer);           // "SoapFault"
void SoapPartReflection(IReflectionConsumer* Consumer);            // "SoapPart"
void SoapAttachmentPartReflection(IReflectionConsumer* Consumer);  // "AttachmentPart"

// Spreadsheets and PDF. The setters of a cell style and of a font give their object back.
ComPtr<IReflectionProvider> ExcelLibraryReflector();  // "Excel"
void ExcelLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ExcelCellStyleReflector();  // "ExcelCellStyle"
void ExcelCellStyleReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> ExcelFontReflector();  // "ExcelFont"
void ExcelFontReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PdfLibraryReflector();  // "Pdf"
void PdfLibraryReflection(IReflectionConsumer* Consumer);

// Cryptography, signatures and HTTPS.
ComPtr<IReflectionProvider> CryptoLibraryReflector();  // "Crypto"
void CryptoLibraryReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> KeyStoreReflector();  // "KeyStore"
void KeyStoreReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> CertStoreReflector();  // "CertStore"
void CertStoreReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> CertificateReflector();  // "Certificate"
void CertificateReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PublicKeyReflector();  // "PublicKey"
void PublicKeyReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> PrivateKeyReflector();  // "PrivateKey"
void PrivateKeyReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SignatureInfoReflector();  // "SignatureInfo"
void SignatureInfoReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SignerReflector();  // "SignerInfo"
void SignerReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> DigestReflector();  // "Digest"
void DigestReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SignatureReflector();  // "Signature"
void SignatureReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> CipherReflector();  // "Cipher"
void CipherReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> MACReflector();  // "MAC"
void MACReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> XMLCipherReflector();  // "XMLCipher"
void XMLCipherReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SoapCipherReflector();  // "SoapCipher"
void SoapCipherReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> XMLSignatureReflector();  // "XMLSignature"
void XMLSignatureReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> SoapSignatureReflector();  // "SoapSignature"
void SoapSignatureReflection(IReflectionConsumer* Consumer);
// Two objects share the provider name "XmlVerifyValue": the result of a verification ("vefify"),
// with "signers", and one signer's result, with "certificate" and "publicKey".
ComPtr<IReflectionProvider> XmlVerifyResultReflector();  // "XmlVerifyValue"
void XmlVerifyResultReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> XmlVerifyValueReflector();  // "XmlVerifyValue"
void XmlVerifyValueReflection(IReflectionConsumer* Consumer);
ComPtr<IReflectionProvider> HttpsRequestReflector();  // "HttpsRequest"
void HttpsRequestReflection(IReflectionConsumer* Consumer);
void HttpsResponseReflection(IReflectionConsumer* Consumer);  // "HttpsResponse", made in place

// The global objects of server-side scripts, in their fixed order: the root of the completion of
// server-side script editors, which wrap it in a provider of their own.
void AddCommonServerSideJSReflectors(IReflectionConsumer* Consumer);

}  // namespace kiv
