// Device factory (first cut: the standard NAND algorithm follows).
#include "LmSignals.h"
#include "ZrAlgorithm.h"

ZrAlgorithm* AlgoCreate() { return nullptr; }
