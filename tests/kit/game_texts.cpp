// The test game's game texts (430 per language, German 199 and English 253) and the picture banks
// of the walking figures (17 to 24, ten pictures of 16 x 19 pixels each). Made-up content: the
// texts the engine reads by number (manager names, status line, insert-disk prompts, studio names,
// actor categories) say what they are; every other text names its number.
#include <cstdio>
#include <string>

#include "huffbank.h"
#include "kit.h"

namespace kit {

namespace {

std::string text_of(int i, bool de) {
  switch (i) {
    case 63: return de ? "Marlene Vogt" : "Marlene Vogt";
    case 67: return de ? "Jasper Lind" : "Jasper Lind";
    case 69: return de ? "Konstantin Berg" : "Konstantin Berg";
    case 71: return de ? "Kanal Eins" : "Channel One";
    case 76: return de ? "Welle Zwei" : "Wave Two";
    case 145: return de ? "Sender Drei" : "Station Three";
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
    case 246: return de ? "Guten Morgen! Der Tag beginnt." : "Good morning! The day begins.";
    // A live film missed on its day (the planner's message names it).
    case 275: return de ? "Die Live-Sendung #s ist verpasst, die Rechte sind weg." : "The live show #s was missed; the rights are gone.";
    case 287: return de ? "Bitte Diskette 1 einlegen" : "Please insert disk 1";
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
    std::snprintf(buf, sizeof buf, de ? "Text %d" : "String %d", i);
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
