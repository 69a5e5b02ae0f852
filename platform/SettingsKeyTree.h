#pragma once
// The tree of keys and values one settings file holds, as a JSON value: its layout on disk, and
// the lookup of keys and values by name without regard to case (see SettingsFile.h).
#include <json/json.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace trevlo::settings_tree {

// On disk: {"version": 1, "root": node}; a node is {"keys": {name: node...},
// "values": {name: {"type": "dword", "data": N} | {"type": "sz", "data": "text"}}}, both members
// optional. Members a node does not know are kept as they are.
inline const char* const kKeys = "keys";
inline const char* const kValues = "values";
inline const char* const kType = "type";
inline const char* const kData = "data";
inline const char* const kTypeInt = "dword";
inline const char* const kTypeText = "sz";
inline constexpr int kFormatVersion = 1;

// The member of that name, or null (also when v is no object).
const Json::Value* Member(const Json::Value& v, const char* name);
// Whether two names are the same without regard to case (simple case folding, whatever the
// process locale).
bool EqualNoCase(const wxString& a, const wxString& b);
// The components of a backslash-separated path, empty ones skipped.
std::vector<wxString> SplitComponents(const wxString& path);
// The components of a key path; false for a path with a NUL, too deep, or with a name too long.
bool SplitKeyPath(const wxString& path, std::vector<wxString>& parts);
bool ValidValueName(const wxString& name);
// UTF-8 of a name or text; false for a text that has no UTF-8 form (a lone surrogate).
bool ToUtf8(const wxString& s, std::string& out);
wxString FromUtf8(const std::string& s);
// The member of `obj` whose name equals `name` without regard to case, with its spelling. Members
// whose names are not valid UTF-8 (a hand-edited file) never match.
const Json::Value* FindNoCase(const Json::Value& obj, const wxString& name,
                              std::string* spelling = nullptr);
Json::Value* FindNoCase(Json::Value& obj, const wxString& name, std::string* spelling = nullptr);
// The key the components name below root, or null.
const Json::Value* FindKey(const Json::Value& root, const std::vector<wxString>& parts);
Json::Value* FindKey(Json::Value& root, const std::vector<wxString>& parts);
// Finds or creates the key; null when a name has no UTF-8 form.
Json::Value* CreateKeyNode(Json::Value& root, const std::vector<wxString>& parts);
// The value of that name in the key, or null.
const Json::Value* FindValue(const Json::Value& root, const wxString& key, const wxString& name);
// Whether a value record has that type.
bool IsOfType(const Json::Value& value, const char* type);
// Whether a node and everything below it has the layout above.
bool IsValidNode(const Json::Value& node);

} // namespace trevlo::settings_tree
