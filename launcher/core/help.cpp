// The help text, in the language the settings choose.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/files.h"
#include "core/help.h"
#include "core/messages.h"
#include "core/play.h"
#include "core/settings.h"
#include "core/text.h"
#include "settings_schema.h"

namespace {

// One line of the help's top block, built by helpRows and laid out by helpText: arg goes after the
// start command in the left column, text in the right one.
struct HelpRow {
  std::string arg, text;
  // When true the row carries on the text of the one above, and helpText leaves its left column
  // blank; arg is not shown then.
  bool cont;
};

// One entry of the two-column lists. Each element of en and de is one output line, already broken
// by hand to fit beside the form; nothing wraps them later. The pointers own nothing, so what they
// point to has to outlive the list.
struct OptionHelp {
  std::string form;
  std::vector<const char*> en, de;
};

// The lines of the settings rows that name an engine option, which the play command passes on.
std::vector<OptionHelp> settingRowsHelp() {
  std::vector<OptionHelp> out;
  for (const auto& s : zorbel::kSettingSpecs) {
    // A row without a flag has no option on the command line and so nothing to list here.
    if (s.flag.empty()) continue;
    // Only the pointers are kept, and appendOptionLines later reads them as C strings: the help
    // texts in kSettingSpecs have to end in a NUL and stay in place as long as the list optionHelp
    // keeps.
    out.push_back({zorbel::setting_option_form(s, '='), {s.help.en.data()}, {s.help.de.data()}});
  }
  return out;
}

// The list is put together once, at the first call, and the same vector is handed out afterwards,
// so callers may hold the reference.
const std::vector<OptionHelp>& optionHelp() {
  static const std::vector<OptionHelp> o = [] {
    std::vector<OptionHelp> rows = {
        {"--classic", {"exactly the original (none of its bugs fixed)"}, {"genau das Original (keiner seiner Fehler behoben)"}},
        {"--fixes=a,b", {"only the named bug fixes"}, {"nur die genannten Fehlerbehebungen"}},
        {"--mod NAME | A+B+C", {"with the content pack mods/NAME (several: in this order)"},
         {"mit dem Inhaltspaket mods/NAME (mehrere: in dieser Folge)"}},
        {"--fullscreen", {"fullscreen (F11 or Alt+Enter switch while playing)"},
         {"Vollbild (F11 oder Alt+Enter schalten beim Spielen um)"}},
        {"--scale N", {"the window N times 320x240"}, {"das Fenster N-mal 320x240"}},
        {"--aspect 4:3|square|stretch", {"4:3 like a VGA monitor, square pixels, or the whole window"},
         {"4:3 wie ein VGA-Monitor, quadratische Pixel, oder das ganze Fenster"}},
        {"--filter sharp|nearest|linear|mmpx|hr-pixel",
         {"sharp: even pixels at any size; mmpx: smoothed edges;", "hr-pixel: drawn at 4 times the resolution (a finer font,",
          "exact frames and bars), the pictures' pixels as they are"},
         {"sharp: gleichmäßige Pixel in jeder Größe; mmpx: geglättete Kanten;",
          "hr-pixel: in vierfacher Auflösung gezeichnet (feinere Schrift,", "genaue Rahmen und Balken), die Pixel der Bilder wie sie sind"}},
        {"--integer", {"whole-number scale factors only"}, {"nur ganzzahlige Vergrößerung"}},
        {"--mouse captured|free|system",
         {"free: the system pointer moves the game's cursor;", "system: the system's arrow is the game's"},
         {"free: der Mauszeiger des Systems führt den des Spiels;", "system: der Pfeil des Systems ist der des Spiels"}},
        {"--tv-back[=yes|no]", {"a finger's tap on the TV family's monitor: back, as the right button"},
         {"ein Fingertipp auf den Monitor der TV-Familie: zurück, wie die rechte Taste"}},
        {"--start-money=N", {"the cash of a new game, in dollars (the original: 200000)"},
         {"das Startgeld eines neuen Spiels in Dollar (Original: 200000)"}},
        {"--credit-line=N",
         {"the most the boss lends (image below 50), in dollars:", "+100000 a day from day 2 (the original: 300000);",
          "original: the original's credit, fix credit-repay off"},
         {"so viel leiht der Chef höchstens (Image unter 50), in Dollar:", "ab Tag 2 jeden Tag 100000 mehr (Original: 300000);",
          "original: der Kredit des Originals, Fix credit-repay aus"}},
        {"--terror-damage=N",
         {"what a terrorist's bomb costs the owner of the room, in", "dollars (the original: 50000; 0: nothing, no message)"},
         {"so viel kostet die Bombe eines Terroristen den Besitzer des Raums,",
          "in Dollar (Original: 50000; 0: nichts, keine Meldung)"}},
        {"--rudar-prize=N[,N,N,N]",
         {"the Rudar winner's prize money, in dollars: one amount, or", "news, culture, shows, series (the original: none)"},
         {"das Preisgeld des Rudar-Gewinners in Dollar: ein Betrag, oder", "News, Kultur, Shows, Serien (Original: keins)"}},
        {"--fourth-speed[=yes|no]", {"a fourth game speed, twice the fastest"},
         {"eine vierte Spielgeschwindigkeit, doppelt so schnell wie die schnellste"}},
        {"--skip-intro[=yes|no]", {"the game's first screen at once, without the title sequence"},
         {"gleich der erste Bildschirm des Spiels, ohne die Titelsequenz"}},
        {"--fast-rooms[=yes|no]", {"room changes at once, without the wipe and loading wait"},
         {"Raumwechsel sofort, ohne Blende und Ladezeit"}},
        {"--cast-fit[=yes|no]", {"the shop shows each actor's fit for the role, in per cent"},
         {"der Laden zeigt, wie gut jeder Schauspieler zur Rolle passt, in Prozent"}},
        {"--series-topicality[=yes|no]", {"the series card shows how topical the series still is"},
         {"die Serienkarte zeigt, wie aktuell die Serie noch ist"}},
        {"--original-screenplays[=yes|no]",
         {"the original's 23 unfinished screenplays (shows 25-33,", "series 37-50) filled and offered by the agency"},
         {"die 23 unfertigen Drehbücher des Originals (Shows 25-33,", "Serien 37-50) ergänzt, die Agentur bietet sie an"}},
        {"--ad-fit[=yes|no]",
         {"the ad agency's offers fit the stations' audience (the", "original: up to 40 % of the largest reach, mostly small)"},
         {"die Angebote der Werbeagentur passen zum Publikum der Sender",
          "(das Original: bis 40 % der größten Reichweite, meist klein)"}},
        {"--ai-improve=off|normal|strong",
         {"computer players build up their transmitters when you", "build up yours, a while later (the original: off)"},
         {"Computerspieler bauen ihr Sendenetz nach, wenn du deins", "ausbaust, mit etwas Verzögerung (das Original: off)"}},
        {"--ad-offers=N", {"the contracts the ad agency offers at a time, 10 to 17", "(the original: 10)"},
         {"so viele Verträge bietet die Werbeagentur auf einmal an,", "10 bis 17 (Original: 10)"}},
        {"--film-offers=N", {"the films and series the film dealer offers at a time,", "10 to 17 (the original: 10)"},
         {"so viele Filme und Serien bietet der Filmhändler auf einmal an,", "10 bis 17 (Original: 10)"}},
        {"--auction-lots=N",
         {"the lots of the film auction at a time, 10 to 20 (the", "original: 10; from 11 a second page of the board)"},
         {"so viele Filme und Serien bietet die Filmauktion auf einmal an,",
          "10 bis 20 (Original: 10; ab 11 eine zweite Seite der Tafel)"}},
        {"--load-slot N", {"straight into the game saved in slot N of the safe (1 to 10)"},
         {"sofort der Spielstand auf Kassette N des Tresors (1 bis 10)"}},
        {"--settings=FILE", {"another settings file"}, {"eine andere Einstellungsdatei"}},
        {"--print", {"the game's command line, printed instead of started"},
         {"die Befehlszeile des Spiels nur ausgeben, nicht starten"}},
        {"-h, --help", {"this help"}, {"diese Hilfe"}},
    };
    // The settings rows' options follow the game options, before the start from a slot.
    auto at = std::find_if(rows.begin(), rows.end(), [](const OptionHelp& r) { return r.form == "--load-slot N"; });
    // Nothing may add to or remove from rows between the search above and the insert below, or the
    // iterator would no longer be valid. The search compares the whole form: if that entry's
    // wording changes without the search, the iterator is the end and the settings' options land
    // after "--help".
    auto more = settingRowsHelp();
    rows.insert(at, more.begin(), more.end());
    return rows;
  }();
  return o;
}

// The commands and the pages' options beside the play path, the ones the README shows.
const std::vector<OptionHelp>& commandHelp() {
  // The two leading blanks of a form are more than indentation: pagesHelp picks the pages' options
  // by the start "  --". A new page option needs exactly that start, and a form of another command
  // must not have it.
  static const std::vector<OptionHelp> o = {
      {"launcher | editor", {"the pages (launcher: Play first, editor: the editor first);", "they take:"},
       {"die Seiten (launcher: zuerst Spielen, editor: zuerst der Editor);", "sie nehmen:"}},
      {"  --game DIR", {"the game files in DIR this time"},
       {"diesmal die Spieldateien in DIR"}},
      {"  --port N", {"the first port to try on 127.0.0.1 (8641; the next nine", "when it is taken)"},
       {"der erste Port auf 127.0.0.1 (8641; die nächsten neun,", "wenn er belegt ist)"}},
      {"  --no-browser", {"no window and no browser: open the address it prints"},
       {"kein Fenster und kein Browser: die ausgegebene Adresse selbst öffnen"}},
      {"  --browser", {"the system's browser instead of the launcher's own window"},
       {"der Browser des Systems statt des eigenen Fensters"}},
      {"  --idle SECONDS", {"without an open page for this long it ends (180;", "0: never)"},
       {"so lange ohne offene Seite, dann endet er (180; 0: nie)"}},
      {"  --page NAME", {"the page shown first"}, {"die Seite, die zuerst gezeigt wird"}},
      {"serve [OPTION ...]", {"the multiplayer server alone (serve -h lists its options)"},
       {"nur der Mehrspieler-Server (serve -h zeigt seine Optionen)"}},
      {"build NAME [--game DIR]", {"builds the content pack NAME (or A+B+C) into a game", "folder and prints where"},
       {"baut das Inhaltspaket NAME (oder A+B+C) zu einem Spielordner", "und gibt aus, wo"}},
      {"probe URL", {"status 0 when the address answers 200"}, {"Status 0, wenn die Adresse mit 200 antwortet"}},
      {"icons DIR", {"writes the program's icons into DIR"}, {"schreibt die Symbole des Programms nach DIR"}},
  };
  return o;
}

std::vector<HelpRow> helpRows(const std::string& lang) {
  // The English text is itself the key of the message, so rewording a row here also means changing
  // its entry among the messages.
  auto m = [&](const char* key) { return Msg(key).in(lang); };
  std::vector<HelpRow> rows = {
      {"", m("the launcher in the browser: the contents, the settings,"), false},
      {"", m("play, multiplayer (LAN or internet), the content editor"), true},
      {"editor", m("the content editor in the browser: films, series, ads, news"), false},
      {"--direct", m("the game at once, as the settings have it"), false},
      {"d | e", m("the game at once, in German | English this time"), false},
      {"OPTION ...", m("the game at once, with these options this time:"), false},
  };
  // The launcher opens its pages in its own window.
  std::string from = m("in the browser"), to = m("in its own window");
  // Both phrases are taken in the language of the rows, so a translated row has to contain the
  // translated phrase word for word to be changed; a row without it stays as it is. In English
  // "the launcher in the browser: ..." becomes "the launcher in its own window: ...". Only the
  // first occurrence in a row is replaced.
  for (auto& r : rows)
    if (auto k = r.text.find(from); k != r.text.npos) r.text.replace(k, from.size(), to);
  return rows;
}

// Column widths are counted in characters, not bytes, or German lines would be padded too little.
// Bytes of the form 10xxxxxx continue a UTF-8 character and are left out: "größte" has 8 bytes and
// counts 6.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}


// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, as that matches at
// every position.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (size_t k = 0; (k = s.find(what, k)) != s.npos; k += with.size()) s.replace(k, what.size(), with);
}

// Four blanks and the form padded to 25 characters, the description from column 30; a longer form
// stands alone and its description starts on the next line.
void appendOptionLines(std::string& t, const std::vector<OptionHelp>& list, bool de) {
  for (const auto& o : list) {
    const auto& lines = de ? o.de : o.en;
    std::string form = o.form;
    size_t n = codePoints(form);
    t += "    " + form;
    // A form of exactly 25 characters counts as long too, as no blank would be left before its
    // description. "--credit-line=N" has 15 characters and gets 10 blanks: 4 + 15 + 10 = 29, so
    // the text starts in column 30. "--aspect 4:3|square|stretch" has 27 and stands alone.
    if (n >= 25) {
      t += "\n" + std::string(29, ' ');
    } else {
      t += std::string(25 - n, ' ');
    }
    // The first line follows the form or the 29 blanks written above; later ones bring their own
    // indent. The newline comes only with a description line, so each entry needs at least one
    // line in both languages.
    for (size_t k = 0; k < lines.size(); k++) {
      if (k) t += std::string(29, ' ');
      t += lines[k];
      t += '\n';
    }
  }
}

}  // namespace

// Just the exact code "de" picks the German option lines and any other the English ones, while the
// messages are asked for with the code as given.
std::string helpTemplate(const std::string& lang) {
  bool de = lang == "de";
  std::string t = Msg("Tarvisk -- how to start it").in(lang);
  t += "\n\n{top}\n";
  appendOptionLines(t, optionHelp(), de);
  t += '\n';
  t += Msg("The other commands:").in(lang);
  t += '\n';
  appendOptionLines(t, commandHelp(), de);
  // The placeholders stay for helpText to fill.
  t += '\n';
  // Every translation of this message and of the next has to keep the placeholder in braces
  // unchanged, since helpText searches the finished text for it.
  t += Msg("The settings: {settings}").in(lang);
  t += '\n';
  t += Msg("The original game files (SOURCE1.RSC, SOURCE2.RSC): {files}").in(lang);
  t += '\n';
  return t;
}

std::string pagesHelp(const std::string& cmd, const std::string& lang) {
  std::string t = pagesUsage(cmd);
  std::vector<OptionHelp> rows;
  // The options the pages' rows of the help list, under "launcher | editor".
  for (const auto& o : commandHelp())
    if (o.form.starts_with("  --")) rows.push_back({o.form.substr(2), o.en, o.de});
  // The forms were stored without their two leading blanks, so "  --port N" is listed as "--port
  // N", at the indent the main options have.
  appendOptionLines(t, rows, lang == "de");
  return t;
}

// The options are written out by hand here: one added to or taken from the pages' rows in
// commandHelp has to be changed in this line as well.
std::string pagesUsage(const std::string& cmd) {
  return "tarvisk " + cmd + " [--port N] [--no-browser] [--browser] [--game DIR] [--idle SECONDS] [--page NAME]\n";
}

std::string startCommand() {
  // An empty variable counts as unset, and the null test has to come before the look at the first
  // character.
  const char* c = std::getenv("ZORBEL_CMD");
  return c && *c ? c : "./play.sh";
}

std::string helpText(const std::string& lang) {
  std::string cmd = startCommand();
  // The left column grows with the start command. The longest argument, "OPTION ...", has 10
  // characters and a blank before it, so adding 15 leaves at least 4 blanks before the text.
  // "./play.sh" has 9 characters: 9 + 15 = 24, and the minimum of 27 applies; from 13 characters
  // on the command sets the width.
  size_t w = std::max<size_t>(27, codePoints(cmd) + 15);
  std::string top;
  for (const auto& r : helpRows(lang)) {
    std::string left = r.cont ? "" : std::string(trimText(cmd + " " + r.arg));
    size_t n = codePoints(left);
    // The comparison keeps the unsigned subtraction from wrapping round if a longer argument is
    // ever added; such a row would then have no gap before its text.
    top += "  " + left + (w > n ? std::string(w - n, ' ') : "") + r.text + "\n";
  }
  std::string files = gameDir();
  // The value of GAME is shown as it was set, beside the folder gameDir gives, and only when it is
  // not empty.
  if (const char* g = std::getenv("GAME"); g && *g) files += " (GAME=" + std::string(g) + ")";
  // Paths and the start command are filled in only here, so the template itself depends on nothing
  // but the language and its messages.
  std::string t = helpTemplate(lang);
  replaceAll(t, "{top}", top);
  replaceAll(t, "{settings}", settingsPath());
  replaceAll(t, "{files}", files);
  return t;
}

// Only the exact value "german" gives "de"; whatever else the settings lookup returns gives "en".
// The settings are asked anew at each call.
std::string consoleLanguage() {
  return settingsValue(settingsPath(), "game", "language") == "german" ? "de" : "en";
}

int showHelp() {
  consoleWrite(stdout, helpText(consoleLanguage()));
  return 0;
}
