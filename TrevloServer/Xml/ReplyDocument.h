#pragma once
// A NAS reply's TinyXML document together with the part of the budget every reply shares that
// it takes (see ReplyParse.h), held for as long as the document lives.
#include "TrevloServer/Transport/ReplyParse.h"

#include <tinyxml.h>

class ReplyDocument : public TiXmlDocument {
public:
    ReplyParseCharge charge;
};
