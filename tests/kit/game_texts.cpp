// The test game's game texts (430 per language, German 199 and English 253) and the picture banks
// of the walking figures (17 to 24, ten pictures of 16 x 19 pixels each). Made-up content: the
// texts the engine reads by number (manager names, status line, insert-disk prompts, studio names,
// actor categories) say what they are; every other text names its number.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

// A box's line of button labels: each word (letters only, 6 pixels apiece) centred on its button's
// middle, moved there from the line's left edge x0 by the font's blank pad '{', which is drawn and
// measured as 4 pixels alike. Spaces would not do: the line breaker counts a space 4 pixels but the
// line is drawn with 3, so a line placed by spaces wraps before its last word. The line ends where
// the text's width of `cells` allows a line break after it (the break must start inside the width,
// or the line is cut there and an empty line follows): the last word moves left when it must.
std::string labels(int x0, int cells, std::initializer_list<std::pair<int, const char*>> words) {
  std::string line;
  int x = x0;
  for (const auto& [middle, word] : words) {
    const int w = 6 * int(std::strlen(word));
    for (; x + 4 <= middle - (w - 1) / 2 && x + 4 + w < x0 + 8 * cells; x += 4) line += '{';
    line += word;
    x += w;
  }
  return line;
}

// Lines joined by the text drawer's line break '~'.
std::string lines(std::initializer_list<std::string> ls) {
  std::string t;
  bool first = true;
  for (const std::string& l : ls) {
    if (!first) t += '~';
    t += l;
    first = false;
  }
  return t;
}

// The boxes whose buttons or rows are pictures or bands without words: the words stand in the
// box's text, one line a row (the first line one step below the text's place, 8 pixels a line),
// so each row and button is named in the game's language.
//  - save or load (text 285 at (84, 20), buttons 1 and 2 of the room's bank at (123, 64) and
//    (181, 64), 52 x 14 frames open in the middle): the labels on the sixth line, y 68;
//  - no saved games (426 at (84, 20), buttons 3 and 4 at (128, 72) and (184, 72), 40 x 14): the
//    seventh line, y 76;
//  - the studio's menu (141 at (96, 20), 19 cells): its rows at y 44, 52 and 60 and the marks of
//    the prepared lists from x 216, which a click drops;
//  - the supermarket's menu (235 at (80, 32)): its two buttons at y 36 and 60.
std::string box_text(int i, bool de) {
  switch (i) {
    case 285:
      return lines({de ? "Sichern oder laden?" : "Save or load a game?", "", "", "", "",
                    labels(84, 18, {{148, de ? "Sichern" : "Save"}, {206, de ? "Laden" : "Load"}})});
    case 426:
      return lines({de ? "Noch kein Spielstand." : "No saved games yet.", de ? "Datei anlegen?" : "Make the file?", "", "",
                    "", "", labels(84, 18, {{148, de ? "Ja" : "Yes"}, {204, de ? "Nein" : "No"}})});
    case 141:
      return lines({de ? "Was tun?" : "What next?", labels(96, 19, {{234, de ? "Listen" : "Lists"}}),
                    de ? "Neue Einkaufsliste" : "New shopping list", de ? "Kosten schaetzen" : "Estimate",
                    de ? "Produktion starten" : "Start production",
                    de ? "Klick auf Liste: letzte weg" : "Click a list: drop the last"});
    case 235:
      return lines({de ? "Geschenke" : "Presents", "", "", de ? "Produktionsladen" : "Production shop"});
    default:
      return {};
  }
}

// The words of the screens a new game walks through: the setup panel, the boss's speeches and
// dialog, the save/load box, the studio, shop and supermarket menus and the status line. Umlauts
// are spelt out because the kit's font draws only plain letters.
const char* screen_text(int i, bool de) {
  switch (i) {
    // The setup panel: its title, a station's controller, the three levels and the buttons (the
    // kit's hotspots put start, load and quit in that order).
    case 366: return de ? "Neues Spiel" : "New game";
    case 330: return de ? "Computer" : "Computer";
    case 331: return de ? "Spieler" : "Player";
    case 420: return de ? "Leicht" : "Easy";
    case 421: return de ? "Mittel" : "Normal";
    case 422: return de ? "Schwer" : "Hard";
    case 332: return de ? "Start" : "Start";
    case 333: return de ? "Laden" : "Load";
    case 367: return de ? "Ende" : "Quit";
    // The boss: the first day's welcome, a day's greeting by image, the remarks on yesterday and
    // the closing words; the prize category names the boss and the messages use.
    case 72: return de ? "Willkommen im Sender! Viel Erfolg!" : "Welcome to the station! Good luck!";
    case 154: return de ? "#s, Sie sind entlassen!" : "#s, you are fired!";
    case 155: return de ? "#s, Ihr Image ist schlecht." : "#s, your image is poor.";
    case 156: return de ? "Guten Morgen, #s." : "Good morning, #s.";
    case 157: return de ? "#s, glaenzende Arbeit!" : "#s, splendid work!";
    case 158: return de ? "#d Stunden ohne Programm. " : "#d hours without a programme. ";
    case 159: return de ? "#d Spots nicht gesendet. " : "#d ads not shown. ";
    case 160: return de ? "Die Konkurrenz war besser. " : "A rival did better. ";
    case 161: return de ? "Ihr Image leidet. " : "Your image suffers. ";
    case 162: return de ? "Alles in Ordnung. " : "All is well. ";
    case 163: return de ? "Wir waren die Besten! " : "We were the best! ";
    case 164: return de ? "Gefragt ist: #s. " : "Wanted now: #s. ";
    case 165: return de ? "#s, an die Arbeit!" : "#s, get to work!";
    case 166: return de ? "#s, weiter so." : "#s, keep it up.";
    case 167: return de ? "#s, machen Sie so weiter!" : "#s, carry on like this!";
    case 168: return de ? "Nicht nachlassen, #s." : "Do not slack, #s.";
    case 169: return de ? "Einen guten Tag, #s." : "Have a good day, #s.";
    case 170: return de ? "Ich zaehle auf Sie, #s." : "I count on you, #s.";
    case 340: return de ? "Film" : "Film";
    case 341: return de ? "Serie" : "Series";
    case 342: return de ? "Nachrichten" : "News";
    case 343: return de ? "Show" : "Show";
    // The transmitter map: its two buttons (48 pixels wide) and the sale dialog: the price paid
    // (one line, the offers' band covers a second), the offers (an amount after the buyer's name)
    // and giving the transmitter up.
    case 313: return de ? "Bauen" : "Build";
    case 339: return de ? "Liste" : "Browse";
    case 368: return de ? "Gekauft fuer $ #l" : "Bought for $ #l";
    case 369: return de ? "Angebote:" : "Offers:";
    case 370: return de ? "$ #l" : "$ #l";
    case 371: return de ? "Oder:" : "Or else:";
    case 372: return de ? "Aufgeben" : "Give up";
    // The boss's dialog: the answer box's hint, the question by image, each state's answers
    // (quitting, a credit, haggling over it, paying back) and the boss's replies.
    case 171: return de ? "Antwort waehlen:" : "Your answer:";
    case 172: return de ? "Was noch, #s?" : "What now, #s?";
    case 173: return de ? "Was gibt es, #s?" : "What is it, #s?";
    case 174: return de ? "Ja bitte, #s?" : "Yes, #s?";
    case 175: return de ? "Ich kuendige." : "I quit.";
    case 176: return de ? "Einen Kredit, bitte." : "A credit, please.";
    case 177: return de ? "Kredit zurueckzahlen." : "Pay back credit.";
    case 178: return de ? "Dann gehen Sie, #s!" : "Then go, #s!";
    case 179: return de ? "Wirklich gehen, #s?" : "Really go, #s?";
    case 180: return de ? "Ja, ich gehe." : "Yes, I go.";
    case 181: return de ? "Nein, ich bleibe." : "No, I stay.";
    case 182: return de ? "Adieu, #s." : "Farewell, #s.";
    case 183: return de ? "Gut so, #s." : "Good, #s.";
    case 184: return de ? "Kein Kredit, #s." : "No credit, #s.";
    case 185: return de ? "200.000 fuer Sie, #s." : "200,000 for you, #s.";
    case 186: return de ? "Hoechstens 100.000, #s." : "100,000 at most, #s.";
    case 187: return de ? "Ich brauche mehr." : "I need more.";
    case 188: return de ? "100.000 reichen." : "100,000 will do.";
    case 189: return de ? "Lassen wir das." : "Never mind.";
    case 190: return de ? "Gut, 200.000, #s." : "All right, 200,000, #s.";
    case 191: return de ? "Nein, #s." : "No, #s.";
    case 192: return de ? "100.000 also, #s." : "100,000 it is, #s.";
    case 193: return de ? "Genug Kredit, #s." : "Enough credit, #s.";
    case 194: return de ? "400.000 fuer Sie, #s." : "400,000 for you, #s.";
    case 195: return de ? "Hoechstens 200.000, #s." : "200,000 at most, #s.";
    case 196: return de ? "Ich brauche mehr." : "I need more.";
    case 197: return de ? "200.000 reichen." : "200,000 will do.";
    case 198: return de ? "Lassen wir das." : "Never mind.";
    case 199: return de ? "Gut, 400.000, #s." : "All right, 400,000, #s.";
    case 200: return de ? "Nicht mehr, #s." : "No more, #s.";
    case 201: return de ? "200.000 also, #s." : "200,000 it is, #s.";
    case 202: return de ? "Wie Sie wollen, #s." : "As you wish, #s.";
    case 44: return de ? "Kein Kredit offen, #s." : "You owe nothing, #s.";
    case 50: return de ? "Wie viel, #s?" : "How much, #s?";
    case 52: return de ? "100.000" : "100,000";
    case 56: return de ? "200.000" : "200,000";
    case 58: return de ? "Alles" : "All of it";
    case 60: return de ? "Zu wenig Geld, #s." : "Too little money, #s.";
    case 61: return de ? "Danke, #s." : "Thank you, #s.";
    // A planner row's genre past the film genres.
    case 37: return de ? "Sonstiges" : "Other";
    // The boxes: a disk to insert, confirm or cancel (save or load and a file not found: box_text).
    case 286: return de ? "Bitte Diskette einlegen" : "Please insert the disk";
    case 300: return de ? "Sicher?" : "Sure?";
    // The supermarket's title (its menu and the studio's: box_text), the shop's three levels of a thing.
    case 234: return de ? "Supermarkt" : "Supermarket";
    case 237: return de ? "Einfach" : "Plain";
    case 238: return de ? "Gut" : "Good";
    case 239: return de ? "Edel" : "Deluxe";
    // A news item's day in the newsroom's inbox.
    case 259: return de ? "heute" : "today";
    case 268: return de ? "frueher" : "earlier";
    // The status strip under the clock is 48 pixels wide: its texts (the night, the start of a
    // game, a pause) keep to seven letters, or they run past the strip into its next rows.
    case 245: return de ? "Nacht" : "Night";
    case 246: return de ? "Start" : "Start";
    case 289: return de ? "Pause" : "Pause";
    default: return nullptr;
  }
}

std::string text_of(int i, bool de) {
  switch (i) {
    case 63: return de ? "Marlene Vogt" : "Marlene Vogt";
    case 67: return de ? "Jasper Lind" : "Jasper Lind";
    case 69: return de ? "Konstantin Berg" : "Konstantin Berg";
    // The station names: six letters at most, as the transmitter map's offer line leaves room
    // for before the amount and the auction board for after the bid.
    case 71: return "Nova";
    case 76: return "Aurora";
    case 145: return "Zenit";
    case 137: return de ? "Freies Studio" : "Free studio";
    case 139: case 140: return "Studio";
    // The rooms' door signs (floors.cpp).
    case kSignOffice: return de ? "Buero" : "Office";
    case kSignNewsroom: return de ? "Nachrichten" : "Newsroom";
    case kSignBoss: return de ? "Chef" : "Boss";
    case kSignArchive: return de ? "Archiv" : "Archive";
    case kSignDealer: return de ? "Filmhaendler" : "Film dealer";
    case kSignScriptAgency: return de ? "Drehbuchagentur" : "Screenplay agency";
    case kSignEstate: return de ? "Makler" : "Estate agent";
    case kSignAdAgency: return de ? "Werbeagentur" : "Ad agency";
    case kSignSupermarket: return de ? "Supermarkt" : "Supermarket";
    case kSignRoomBoard: return de ? "Raumplan" : "Room board";
    case kSignVizar: return "Vizar";
    case 131: return de ? "Portier" : "Porter";  // the porter's door (floors.cpp)
    // The porter's gossip (room 64): the manager's name, for 315 also the bailiff's target's.
    case 314: return de ? "#s, der Gerichtsvollzieher sucht Sie!" : "#s, the bailiff is after you!";
    case 315: return de ? "#s, der Gerichtsvollzieher sucht #s." : "#s, the bailiff is after #s.";
    case 316: return de ? "#s, der Gerichtsvollzieher ist im Haus." : "#s, the bailiff is in the house.";
    case 317: return de ? "#s, heute ist es ruhig." : "#s, all quiet today.";
    // A production's end, as a studio's production starts: the day word and the hour.
    case 242: return de ? "Die Produktion ist #s um #d Uhr fertig." : "The production is done #s at #d o'clock.";
    // A live film missed on its day (the planner's message names it).
    case 275: return de ? "Die Live-Sendung #s ist verpasst, die Rechte sind weg." : "The live show #s was missed; the rights are gone.";
    // A film destroyed in the archive while on air (the planner's message names the manager and it).
    case 347: return de ? "#s, Ihr Film #s ist im Archiv verbrannt." : "#s, your film #s burnt in the archive.";
    case 287: return de ? "Bitte Diskette 1 einlegen" : "Please insert disk 1";
    default: break;
  }
  if (const char* t = screen_text(i, de)) return t;
  if (std::string t = box_text(i, de); !t.empty()) return t;
  switch (i) {
    case 363: return de ? "Humor~Aussehen~K\x94nnen" : "Humour~Looks~Skill";
    case 429: return de ? "Bitte Diskette 2 einlegen" : "Please insert disk 2";
    default: break;
  }
  if (const char* t = editor_text(i, de)) return t;
  if (const char* t = card_text(i, de)) return t;  // the texts the screens format, with their fields
  static const char* const kinds_de[7] = {"Star", "Schauspieler", "Statist", "Moderator", "Gast", "Musiker", "Stuntman"};
  static const char* const kinds_en[7] = {"Star", "Actor", "Extra", "Presenter", "Guest", "Musician", "Stunt double"};
  if (i >= 146 && i <= 152) return (de ? kinds_de : kinds_en)[i - 146];
  char buf[40];
  if (i >= 101 && i <= 112)
    std::snprintf(buf, sizeof buf, "Studio %d", i - 100);
  else
    std::snprintf(buf, sizeof buf, "T%d", i);
  return buf;
}

// A figure picture set: ten pictures whose pixels name the set and the picture.
Bytes figure_bank(int set) {
  std::vector<Pic> pics;
  for (int p = 0; p < 10; ++p) {
    Pic pic{16, 19, Bytes(16 * 19)};
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 16; ++x) pic.pix[size_t(y * 16 + x)] = uint8_t(x == 0 ? set : 16 * p + (x + y) % 16);
    pics.push_back(std::move(pic));
  }
  return encode_bank(pics);
}

}  // namespace

Bytes game_texts_resource(bool de) {
  Bytes out;
  for (int i = 0; i < kGameTexts; ++i) {
    const std::string t = text_of(i, de);
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  }
  return out;
}

void add_game_texts(TestGame& g) {
  // The language rows (DS 0x55E + 16 x language): game texts, (unused), the text banks of films,
  // series and screenplays, the ad texts, the news texts and the topic phrases; no language chosen.
  static const uint16_t rows[2][8] = {{199, 0, 207, 47, 45, 46, 49, 44}, {253, 0, 252, 251, 250, 249, 248, 247}};
  for (size_t l = 0; l < 2; ++l)
    for (size_t e = 0; e < 8; ++e) g.data.set_u16(ds::language_row.at(int(l)) + 2 * e, rows[l][e]);
  g.data.set_u16(ds::text_language, 0xFFFF);
  g.source1.set(199, game_texts_resource(true));
  g.source1.set(253, game_texts_resource(false));
  for (int set = kFigureBankFirst; set <= kFigureBankLast; ++set) g.source1.set(set, figure_bank(set));
}

}  // namespace kit
