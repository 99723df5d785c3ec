#pragma once

#include <string_view>

namespace sekvor {

// Every word transfers.log writes in a transfer's outcome, with the history
// window's Czech for it: the one table that writes, reads, tests and
// translates them. An outcome is an answer's word or another outcome's,
// then, in brackets, the remarks:
//
//   stored (late answer)
//   stored (uncertain: the frame of 2026-12-01 10:00:00+01:00 had no answer)
//   transfer error (late answer, taken by a later run)
//   port error (<the system's text, as it gave it>)
//
// The log words are the log's format: logs already written must read the
// same, so they never change.
enum class OutcomeWord {
    // Remarks.
    LateAnswerTakenLater,
    LateAnswer,
    SecondAnswerAfter, // then the first answer's word
    FrameOf,           // then the log time of the frame, then HadNoAnswer
    HadNoAnswer,
    // A frame that got no answer and waited no longer.
    Interrupted,
    PortError,
    // The answers (AnswerMeanings, reply.h, names each answer's row).
    TransferError,
    NoEeprom,
    Stored,
    OtherAnswer, // then the byte in hex
    NoAnswer,
};

struct OutcomeWordText {
    OutcomeWord word;
    std::string_view logWord; // ASCII
    std::string_view shown;   // Czech, UTF-8
};

// Translated in this order: a word that holds another comes before it
// (" had no answer" holds "no answer").
inline constexpr OutcomeWordText OutcomeWords[] = {
    {OutcomeWord::LateAnswerTakenLater, "late answer, taken by a later run", "pozdní odpověď, přijatá dalším během"},
    {OutcomeWord::LateAnswer, "late answer", "pozdní odpověď"},
    {OutcomeWord::SecondAnswerAfter, "uncertain: a second answer, after ", "nejisté: druhá odpověď, po "},
    {OutcomeWord::FrameOf, "uncertain: the frame of ", "nejisté: rámec z "},
    {OutcomeWord::HadNoAnswer, " had no answer", " zůstal bez odpovědi"},
    {OutcomeWord::Interrupted, "interrupted", "přerušeno"},
    {OutcomeWord::PortError, "port error", "chyba portu"},
    {OutcomeWord::TransferError, "transfer error", "chyba přenosu"},
    {OutcomeWord::NoEeprom, "no EEPROM", "chybí EEPROM"},
    {OutcomeWord::Stored, "stored", "uloženo"},
    {OutcomeWord::OtherAnswer, "other answer", "jiná odpověď"},
    {OutcomeWord::NoAnswer, "no answer", "bez odpovědi"},
};

constexpr const OutcomeWordText& TextOf(OutcomeWord word)
{
    for (const OutcomeWordText& t : OutcomeWords) {
        if (t.word == word)
            return t;
    }
    return OutcomeWords[0]; // not reached: every word has its row
}

constexpr std::string_view LogWordOf(OutcomeWord word)
{
    return TextOf(word).logWord;
}

} // namespace sekvor
