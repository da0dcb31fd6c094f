#include "core/messages.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// English key, German template. German templates keep every placeholder of their key.
const std::vector<std::pair<std::string, std::string>> kTable = {
    {"{file}: not loaded ({why})", "{file}: nicht geladen ({why})"},
    {"{file}: not loaded (no data for a minute)", "{file}: nicht geladen (eine Minute lang keine Daten)"},
    {"{file}: not the file it should be (its checksum)", "{file}: nicht die Datei, die es sein sollte (ihre Prüfsumme)"},
    {"AI upscaling does not run on this system ({os})", "KI-Upscaling läuft auf diesem System nicht ({os})"},
    {"a picture set is being made already", "es wird schon ein Bildersatz gemacht"},
    {"AI upscaling failed: {why}", "KI-Upscaling fehlgeschlagen: {why}"},
    {"make the picture set first", "erst den Bildersatz machen"},
    {"no game files", "keine Spieldateien"},
    {"a mod name is 1-40 letters, digits, - or _", "ein Mod-Name besteht aus 1-40 Buchstaben, Ziffern, - oder _"},
    {"no mod {name}", "kein Mod {name}"},
    {"no such thing", "gibt es nicht"},
    {"{folder}: no game files (*.RSC)", "{folder}: keine Spieldateien (*.RSC)"},
    {"Where is Zorbel? The folder with SOURCE1.RSC and SOURCE2.RSC",
     "Wo liegt Zorbel? Der Ordner mit SOURCE1.RSC und SOURCE2.RSC"},
    {"Close", "Schließen"},
    {"Cancel", "Abbrechen"},
    {"Unsaved changes", "Ungespeicherte Änderungen"},
    {"The pack has unsaved changes. Close anyway? They will be lost.",
     "Das Paket hat ungespeicherte Änderungen. Trotzdem schließen? Sie gehen verloren."},
    {"Tarvisk -- how to start it", "Tarvisk -- so startet man es"},
    {"the launcher in the browser: the contents, the settings,", "der Launcher im Browser: Inhalte, Einstellungen, Spielen,"},
    {"play, multiplayer (LAN or internet), the content editor", "Mehrspieler (LAN oder Internet), der Inhalts-Editor"},
    {"the content editor in the browser: films, series, ads, news",
     "der Inhalts-Editor im Browser: Filme, Serien, Werbung, Nachrichten"},
    {"the game at once, as the settings have it", "sofort das Spiel, so wie die Einstellungen es sagen"},
    {"the game at once, in German | English this time", "sofort das Spiel, diesmal auf Deutsch | Englisch"},
    {"the game at once, with these options this time:", "sofort das Spiel, diesmal mit diesen Optionen:"},
    {"in the browser", "im Browser"},
    {"in its own window", "im eigenen Fenster"},
    {"The settings: {settings}", "Die Einstellungen: {settings}"},
    {"The original game files (SOURCE1.RSC, SOURCE2.RSC): {files}",
     "Die Original-Spieldateien (SOURCE1.RSC, SOURCE2.RSC): {files}"},
    {"{n} of the 10 tapes hold a saved game.", "{n} der 10 Kassetten halten einen Spielstand."},
    {"No game saved yet.", "Noch kein Spiel gespeichert."},
    {"{name} — day {day}, {clock}, {manager}", "{name} — Tag {day}, {clock}, {manager}"},
    {"New game", "Neues Spiel"},
    {"Continue", "Weiterspielen"},
    {"The launcher has ended: close this page.", "Der Launcher ist beendet: diese Seite schließen."},
    {"the game failed: {why}", "das Spiel ist gescheitert: {why}"},
    {"the launcher failed on this request: {why}", "der Launcher ist an dieser Anfrage gescheitert: {why}"},
    {"not found", "nicht gefunden"},
    {"a new game gives each station 3 films (the marked ones, then cultural programmes on the market): only {n} are "
     "free, it hangs with fewer than 9",
     "ein neues Spiel gibt jedem Sender 3 Filme (erst die markierten, dann Kultursendungen vom Markt): nur {n} sind frei, mit weniger als 9 bleibt es hängen"},
    {"a new game gives each station one series (the marked ones, then series 18-20): only {n} are free, it hangs with "
     "fewer than 3",
     "ein neues Spiel gibt jedem Sender eine Serie (erst die markierten, dann die Serien 18-20): nur {n} sind frei, mit weniger als 3 bleibt es hängen"},
    {"{entry} #{id}: no such studio (the building has 1-12)",
     "{entry} #{id}: kein solches Studio (das Hochhaus hat 1-12)"},
    {"a studio takes only size, renter and rent", "ein Studio hat nur Größe, Mieter und Miete"},
    {"missing", "fehlt"},
    {"the packs are too large to hand on (more than {n} MB)", "die Pakete sind zu groß zum Weitergeben (mehr als {n} MB)"},
    {"not a pack's files", "keine Dateien eines Pakets"},
    {"not a pack's file: {file}", "keine Datei eines Pakets: {file}"},
    {"{title} (from {host})", "{title} (von {host})"},
    {"this pack of the host's cannot be read here", "dieses Paket des Gastgebers lässt sich hier nicht lesen"},
    {"a station's start studio stays its station's", "das Startstudio eines Senders bleibt seins"},
    {"a consulate stays a public room: the terrorists come from it",
     "ein Konsulat bleibt ein öffentlicher Raum: von dort kommen die Terroristen"},
    {"{value}: a public room is public (0) or a free studio (255)",
     "{value}: ein öffentlicher Raum ist öffentlich (0) oder ein freies Studio (255)"},
    {"the three start studios differ: they have one size and one rent (no station starts better off)",
     "die drei Startstudios unterscheiden sich: sie haben eine Größe und eine Miete (kein Sender startet im Vorteil)"},
    {"English title", "englischer Titel"},
    {"German title", "deutscher Titel"},
    {"English description", "englische Beschreibung"},
    {"German description", "deutsche Beschreibung"},
    {"English advertiser", "englischer Werbekunde"},
    {"German advertiser", "deutscher Werbekunde"},
    {"English slogan", "englischer Slogan"},
    {"German slogan", "deutscher Slogan"},
    {"genre", "Genre"},
    {"length", "Länge"},
    {"quality", "Qualität"},
    {"topicality", "Aktualität"},
    {"price", "Preis"},
    {"at least one produced episode", "mindestens eine gedrehte Folge"},
    {"episode length", "Folgenlänge"},
    {"episode price", "Folgenpreis"},
    {"spots", "Spots"},
    {"days", "Tage"},
    {"minimum audience", "Mindestpublikum"},
    {"film", "Film"},
    {"series", "Serie"},
    {"ad", "Werbevertrag"},
    {"screenplay", "Drehbuch"},
    {"the programme it becomes", "das Programm, das daraus wird"},
    {"English title of series {id}", "englischer Titel von Serie {id}"},
    {"English title of film {id}", "englischer Titel von Film {id}"},
    {"German title of series {id}", "deutscher Titel von Serie {id}"},
    {"German title of film {id}", "deutscher Titel von Film {id}"},
    {"episode length of series {id}", "Folgenlänge von Serie {id}"},
    {"length of film {id}", "Länge von Film {id}"},
    {"episodes of series {id}", "Folgen von Serie {id}"},
    {"base quality", "Grundqualität"},
    {"base quality (episode {list})", "Grundqualität (Folge {list})"},
    {"base quality (episodes {list})", "Grundqualität (Folgen {list})"},
    {"shopping list", "Einkaufsliste"},
    {"shopping list (episode {list})", "Einkaufsliste (Folge {list})"},
    {"shopping list (episodes {list})", "Einkaufsliste (Folgen {list})"},
    {"actor category of role {list}", "Besetzungsgruppe von Rolle {list}"},
    {"actor category of roles {list}", "Besetzungsgruppe der Rollen {list}"},
    {"requirements of role {list}", "Anforderungen von Rolle {list}"},
    {"requirements of roles {list}", "Anforderungen der Rollen {list}"},
    {"at most 3 sets in the first list (a studio holds 3)", "höchstens 3 Kulissen in der ersten Liste (ein Studio fasst 3)"},
    {"{what} {id}: {missing}", "{what} {id}: {missing}"},
    {"not playable yet -- {list}", "noch nicht spielbar -- {list}"},
    {"\"{chars}\" cannot be written in the game's character set (code page 437)",
     "\"{chars}\" lässt sich im Zeichensatz des Spiels (Codepage 437) nicht schreiben"},
    {"{setting}: \"{value}\" is not a value the game takes", "{setting}: \"{value}\" nimmt das Spiel nicht"},
    {"a mod twice in {spec}", "ein Mod doppelt in {spec}"},
    {"\"{pack}\" is in \"{other}\" already", "\"{pack}\" steckt schon in \"{other}\""},
    {"no setting {setting}", "keine Einstellung {setting}"},
    {"the game is not built yet: {engine} is missing (make build)",
     "das Spiel ist noch nicht gebaut: {engine} fehlt (make build)"},
    {"\"{file}\" cannot be read (line {line}, column {col})", "\"{file}\" lässt sich nicht lesen (Zeile {line}, Spalte {col})"},
    {"\"{file}\" has the wrong form", "\"{file}\" hat die falsche Form"},
    {"no such saved game", "kein solches gespeichertes Spiel"},
    {"a game plays from this safe -- end it first", "aus diesem Tresor spielt gerade ein Spiel -- erst beenden"},
    {"the original game's safe stays: its tapes go one by one",
     "der Tresor des Originalspiels bleibt: seine Kassetten gehen einzeln"},
    {"no safe of {spec}", "kein Tresor von {spec}"},
    {"this savegame cannot be read", "dieser Spielstand lässt sich nicht lesen"},
    {"this saved game was played with packs whose tables are not kept here",
     "dieses gespeicherte Spiel wurde mit Paketen gespielt, deren Tabellen hier nicht vorliegen"},
    {"the packs of this saved game cannot be read (game.json)",
     "die Pakete dieses gespeicherten Spiels lassen sich nicht lesen (game.json)"},
    {"the packs of this saved game could not be built: {why}",
     "die Pakete dieses gespeicherten Spiels ließen sich nicht bauen: {why}"},
    {"this saved game was played with other game files ({saved}, here {here})",
     "dieses gespeicherte Spiel wurde mit anderen Spieldateien gespielt ({saved}, hier {here})"},
    {"{n} instead of {want} ({what})", "{n} statt {want} ({what})"},
    {"{value} is not a list of {what}", "{value} ist keine Liste ({what})"},
    {"none", "keine"},
    {"{entry} #{id}, {what}: {problem}", "{entry} #{id}, {what}: {problem}"},
    {"no list of records", "keine Liste von Einträgen"},
    {"an entry that is not an object: {value}", "ein Eintrag, der kein Objekt ist: {value}"},
    {"an entry without its number (id): {value}", "ein Eintrag ohne seine Nummer (id): {value}"},
    {"{value} is not a whole number", "{value} ist keine ganze Zahl"},
    {"{value} is not between {lo} and {hi}", "{value} liegt nicht zwischen {lo} und {hi}"},
    {"not an object of offsets", "kein Objekt aus Stellen"},
    {"not an offset (0x..)", "keine Stelle (0x..)"},
    {"{value} is not hex", "{value} ist kein Hex"},
    {"beyond the entry's {size} bytes", "jenseits der {size} Bytes des Eintrags"},
    {"{got}, it takes {n} numbers", "{got}, es braucht {n} Zahlen"},
    {"{value} is not a text", "{value} ist kein Text"},
    {"{n} bytes, at most {max}", "{n} Bytes, höchstens {max}"},
    {"{table}: the {lang} texts are {kb} KB, at most 64 KB (the game reads them as one resource)",
     "{table}: die {lang} Texte sind {kb} KB groß, höchstens 64 KB (das Spiel liest sie als eine Ressource)"},
    {"{table}: no table", "{table}: keine Tabelle"},
    {"{table}: {why}", "{table}: {why}"},
    {"{table}: no entries", "{table}: keine Einträge"},
    {"{entry} #{id}: no such number", "{entry} #{id}: keine solche Nummer"},
    {"{entry} #{id}: the number is too high (at most {max})", "{entry} #{id}: die Nummer ist zu hoch (höchstens {max})"},
    {"{table}: text_tail {lang}: not hex", "{table}: text_tail {lang}: kein Hex"},
    {"no texts", "keine Texte"},
    {"raw is not hex", "raw ist kein Hex"},
    {"{value} is not a list of texts", "{value} ist keine Liste von Texten"},
    {"{value} is not two texts (advertiser, slogan)", "{value} sind nicht zwei Texte (Werbekunde, Slogan)"},
    {"{value} is not {n} phrases", "{value} sind nicht {n} Phrasen"},
    {"{table}: text_extra {lang} {slot}: not a phrase slot",
     "{table}: text_extra {lang} {slot}: kein Platz für eine Phrase"},
    {"{table}: text_extra {lang} {slot}: \"{chars}\" cannot be written in the game's character set (code page 437)",
     "{table}: text_extra {lang} {slot}: \"{chars}\" lässt sich im Zeichensatz des Spiels (Codepage 437) nicht "
     "schreiben"},
    {"pack {pack}: {entry} #{id} twice", "Paket {pack}: {entry} #{id} doppelt"},
    {"more than 999 {table} with pack {pack}", "mehr als 999 {table} mit Paket {pack}"},
    {"resource {n} larger than 64 KB", "Ressource {n} größer als 64 KB"},
    {"{films} films, {series} series and {ads} ads: a savegame would have {n} bytes, at most {max} (each film past "
     "200 takes 18, each series past 50 41, each ad past 50 1)",
     "{films} Filme, {series} Serien und {ads} Werbespots: ein Spielstand hätte {n} Bytes, höchstens {max} (jeder "
     "Film über 200 braucht 18, jede Serie über 50 41, jeder Werbespot über 50 1)"},
    {"mod \"{name}\" exists already", "Mod \"{name}\" gibt es schon"},
    {"no table {name}", "keine Tabelle {name}"},
    {"\"{name}\" names the original game", "\"{name}\" bezeichnet das Originalspiel"},
    {"\"{name}\" is protected and stays", "\"{name}\" ist geschützt und bleibt"},
    {"\"{name}\" is protected: unlock it in the overview to change it directly",
     "\"{name}\" ist geschützt: in der Übersicht entsperren, um es direkt zu ändern"},
    {"In a network game the mouse is always System.", "Im Netzspiel ist die Maus immer „System“."},
    {"AI upscaling stopped: no progress in {min} min", "KI-Upscaling abgebrochen: {min} min ohne Fortschritt"},
};

// Built once, read-only afterwards (a function-local static is thread-safe to initialise).
const std::unordered_map<std::string_view, const std::string*>& index() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const std::string*> r;
    for (const auto& [en, de] : kTable) r.emplace(en, &de);
    return r;
  }();
  return m;
}

std::string plainText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& messageTable() { return kTable; }

const std::string* germanTemplate(std::string_view key) {
  auto& m = index();
  auto it = m.find(key);
  return it == m.end() ? nullptr : it->second;
}

std::string Arg::in(std::string_view lang) const {
  struct V {
    std::string_view lang;
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return plainText(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Word& w) const { return lang == "de" ? w.de : w.en; }
    std::string operator()(const std::shared_ptr<const Msg>& m) const { return m ? m->in(lang) : ""; }
    std::string operator()(const std::shared_ptr<const Joined>& j) const { return j ? j->in(lang) : ""; }
  };
  return std::visit(V{lang}, v);
}

const Arg* Msg::arg(std::string_view name) const {
  for (const auto& [n, a] : args)
    if (n == name) return &a;
  return nullptr;
}

std::string Msg::in(std::string_view lang) const {
  std::string_view t = key;
  if (lang == "de")
    if (const std::string* de = germanTemplate(key)) t = *de;
  std::string out;
  out.reserve(t.size() + 16);
  for (;;) {
    size_t open = t.find('{');
    size_t close = open == t.npos ? t.npos : t.find('}', open + 1);
    if (close == t.npos) {
      out += t;
      return out;
    }
    std::string_view name = t.substr(open + 1, close - open - 1);
    if (const Arg* a = arg(name)) {
      out += t.substr(0, open);
      out += a->in(lang);
      t.remove_prefix(close + 1);
    } else {
      // An unknown placeholder stays as written; scanning goes on right after its "{".
      out += t.substr(0, open + 1);
      t.remove_prefix(open + 1);
    }
  }
}

std::string Joined::in(std::string_view lang) const {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += sep;
    out += items[i].in(lang);
  }
  return out;
}

// ---- Error ----

Error Error::plain(std::string text) {
  Error e;
  e.text = std::move(text);
  return e;
}

Error Error::system(std::string_view op, std::string_view path, int err) {
  Error e;
  e.kind = Kind::system;
  e.sysErrno = err;
  e.text = std::string(op) + " " + std::string(path) + ": " + std::strerror(err);
  return e;
}

Error Error::system(std::string_view what, int err) {
  Error e;
  e.kind = Kind::system;
  e.sysErrno = err;
  e.text = std::string(what) + ": " + std::strerror(err);
  return e;
}

Error Error::of(Msg m) {
  Error e;
  e.kind = Kind::msg;
  e.msg = std::make_shared<const Msg>(std::move(m));
  return e;
}

Error Error::of(Joined j) {
  Error e;
  e.kind = Kind::joined;
  e.joined = std::make_shared<const Joined>(std::move(j));
  return e;
}

std::string_view Error::key() const { return kind == Kind::msg && msg ? std::string_view(msg->key) : ""; }

std::string Error::what() const { return render(*this, "en"); }
std::string Error::in(std::string_view lang) const { return render(*this, lang); }

std::string render(const Error& e, std::string_view lang) {
  switch (e.kind) {
    case Error::Kind::msg:
      return e.msg ? e.msg->in(lang) : "";
    case Error::Kind::joined:
      return e.joined ? e.joined->in(lang) : "";
    default:
      return e.text;
  }
}

std::string failureText(const Error& e, std::string_view lang) {
  if (e.kind == Error::Kind::system && lang == "de") return "Systemfehler: " + e.text;
  return render(e, lang);
}
