// The audit that the tests of the whole engine share. It reads the NP tables as a packet would, and
// knows nothing of the engine's contexts.
#pragma once

#include <string>
#include <vector>

/// What is wrong with the card, one line for each finding: a pointer in a written entry that leads
/// to no written entry, a statistics word that is no allocated counter of its NP, an illegal
/// request since the last audit, a lock that is held. It is for use between updates.
std::vector<std::string> audit_card();
