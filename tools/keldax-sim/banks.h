// keldax-sim banks: the user's shared banks that live now; and the line
// keldax-sim says when the bank it acts on has no program while another
// bank of the user has one, which is how a KELDAX_SIM_BANK or
// KELDAX_SIM_BANK_NAME that differs from the programs' shows.
#pragma once

namespace ksimcmd {

int ShowBanks();

// Opens keldax-sim's own bank, as any command does, and says in one line
// on stderr when no other program uses it while one uses another bank.
void SayWhenTheProgramsUseAnotherBank();

}  // namespace ksimcmd
