// The game texts the content editor shows beside the records: the film genres (27-36), the series
// genres (293-297), the countries (318-327), the card templates with their "#" fields (the same
// wording the card tests plant, plus the ad's "any genre" line) and the shopping list's set names
// (192 + item, items 16-41).
#include <cstdio>
#include <string>

#include "kit.h"

namespace kit {

namespace {

constexpr int kCardTemplates[] = {39,  40,  77,  78,  79,  80,  206, 207, 376, 377, 382,
                                  383, 385, 412, 413, 414, 415, 416, 417, 418, 419, 425};

const char* const kFilmGenres[2][10] = {
    {"Action", "Comedy", "Drama", "Thriller", "Western", "Culture", "Live", "Show", "Family", "Horror"},
    {"Action", "Kom\x94" "die", "Drama", "Thriller", "Western", "Kultur", "Live", "Show", "Familie", "Horror"}};
const char* const kSeriesGenres[2][5] = {{"Soap", "Sitcom", "Crime series", "Adventure", "Cartoon"},
                                         {"Seifenoper", "Sitcom", "Krimiserie", "Abenteuer", "Zeichentrick"}};
const char* const kCountries[10] = {"USA", "GB", "F", "D", "I", "E", "J", "AUS", "CDN", "S"};
const char* const kSets[2][26] = {
    {"Film crew", "Office", "Kitchen", "Bar", "Street", "Forest", "Beach", "Ship", "Castle", "Hospital",
     "Court", "Police station", "Living room", "Bedroom", "Classroom", "Shop", "Train", "Plane", "Desert",
     "Mountain", "Space ship", "Saloon", "Church", "Stage", "Garden", "Cellar"},
    {"Filmteam", "B\x81ro", "K\x81" "che", "Bar", "Stra\xe1" "e", "Wald", "Strand", "Schiff", "Burg", "Krankenhaus",
     "Gericht", "Polizeiwache", "Wohnzimmer", "Schlafzimmer", "Klassenzimmer", "Laden", "Zug", "Flugzeug", "W\x81ste",
     "Berg", "Raumschiff", "Saloon", "Kirche", "B\x81hne", "Garten", "Keller"}};

}  // namespace

const char* editor_text(int i, bool de) {
  if (i >= 27 && i <= 36) return kFilmGenres[de][i - 27];
  if (i >= 293 && i <= 297) return kSeriesGenres[de][i - 293];
  if (i >= 318 && i <= 327) return kCountries[i - 318];
  if (i >= 192 + 16 && i <= 192 + 41) return kSets[de][i - 208];
  if (i == 79) return de ? "Jedes Genre" : "Any genre";
  for (int c : kCardTemplates)
    if (c == i) return card_text(i, de);
  return nullptr;
}

}  // namespace kit
