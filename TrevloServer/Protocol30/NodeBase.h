#pragma once
// The common interface of both kinds of node: the NAS node and the protocol 3.0 session node.

class INodeBase {
public:
    virtual ~INodeBase() = default;
};
