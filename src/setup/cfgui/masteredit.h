// The masters editor: Halvard's eleven trainers, one per level, saved whole
// as trainers.bin.
#pragma once

void EditMasters();
