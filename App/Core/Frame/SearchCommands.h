#pragma once
// The steps of a running BT search: each step asks every searching NAS of the tree for its next
// checked engine, and ends the search of a NAS that has no engine left. The frame core owns the
// step's timer: it runs a step when the timer fires and arms it again after each search reply.
#include <cstdint>

class CClientSession;
class CSvrTreeModel;

class CSearchCommands {
public:
    CSearchCommands(CClientSession& session, CSvrTreeModel& tree) : m_Session(session), m_Tree(tree)
    {
    }

    enum class Step {
        Done,      // the requests of this step are on their way (or no NAS searches any more)
        QueueBusy, // another run owns the queue: try the step again later
    };
    Step RunStep();

    // True for the reply after which the next step is due (whatever its result, so that a
    // failing engine does not stop the others).
    static bool IsStepReply(uint32_t command);

private:
    CClientSession& m_Session;
    CSvrTreeModel& m_Tree;
};
