/*
 * Fills each tagAccountInfo from the children of one Account element through the shared record
 * reader, one setter per element name. The table is static, so it outlives every call.
 */
#include "TrevloServer/Xml/AccountListXml.h"

int AccountListXml::Parse(const XmlBody& body)
{
    using R = tagAccountInfo;
    static constexpr XmlField<R> kFields[] = {
        {"ID", [](const char* t, R& r) { r.ID = BitsFromText(t); }},
        {"Host", [](const char* t, R& r) { StoreText(t, r.Host); }},
        {"Enable", [](const char* t, R& r) { r.Enable = BoolFromText(t); }},
        {"User", [](const char* t, R& r) { StoreText(t, r.User); }},
        {"Pass", [](const char* t, R& r) { StoreText(t, r.Pass); }},
    };
    return ParseRecords(body, "Account_List", "Account", ReadItems::OnSuccess, kFields);
}
