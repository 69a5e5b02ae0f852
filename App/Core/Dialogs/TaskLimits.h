#pragma once
// How many tasks a NAS may take. The frame and the link dialog ask different questions: the
// frame counts the list the tree has selected (a torrent lands in the BT lists, a link in the
// HTTP/FTP list), the link dialog counts every task the NAS holds. An old generation answers
// both from the limits in its settings block.
class CServer;

// Adding `count` tasks from the frame, with the tree's selected `category`: a new generation
// counts the BT tasks in the BT lists and the HTTP/FTP tasks in the HTTP/FTP list and limits
// no other list; an unknown generation takes nothing.
bool FrameAddRefuses(const CServer& server, int category, int count);
// Adding `count` links in a link dialog: a new generation counts its BT and HTTP/FTP tasks
// together; any other generation is judged by its settings block.
bool LinkDialogAddRefuses(const CServer& server, int count);
// Starting one more task on an old generation, judged by its settings block.
bool LegacyStartRefuses(const CServer& server);
// Starting one more HTTP/FTP task on a new generation.
bool HttpStartRefuses(const CServer& server);
