/*
 * Builds catalogue text from fixed word tables and one seeded random stream, then offers a second
 * pass that inserts unfinished lines into such text. Generation makes the norms first and keeps
 * them in memory with their articles, because procedures draw real article numbers and start dates
 * from them; recipes depend on neither. The text builders append to a caller's string and share
 * one generator by reference, so the order of draws is part of the result. Files are sorted and
 * their bytes summed once they are all built. The second pass reads the text back line by line and
 * relies on the exact indentation and keywords written by the first.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quarvel::bench {

namespace {

// splitmix64: small, fast and the same everywhere (the standard library's
// distributions are not).
class Rng {
 public:
  // Any seed will do, zero included, since the state is advanced before it is mixed.
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t Next() {
    // The unsigned addition wraps at 64 bits by definition, and because the step is odd the state
    // passes through every 64-bit value before repeating.
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // lo..hi, both included.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  // True for n of the 1000 possible remainders, so PerMille(300) holds about 30% of the time. One
  // draw is used up whatever the outcome.
  bool PerMille(int n) { return static_cast<int>(Next() % 1000) < n; }
  // N comes from the array's type, so adding an entry to a table needs no other change here. An
  // entry listed twice is drawn twice as often, which some tables use as a weight. The result
  // refers into the array itself.
  template <typename T, std::size_t N>
  const T& Pick(const T (&a)[N]) {
    return a[Next() % N];
  }

 private:
  // The whole state of the generator. Each draw moves it one step, so adding, dropping or
  // reordering a draw changes everything generated after that point for the same seed.
  std::uint64_t s_;
};

struct Region {
  std::string_view Code;  // after "MX-"
  std::string_view Name;
};

// Position matters: scope number s stands for entry s - 1, so reordering the rows changes which
// norms and procedures land in which region.
constexpr Region kRegions[] = {
    {"AGU", "Aguascalientes"}, {"BCN", "Baja California"}, {"BCS", "Baja California Sur"},
    {"CAM", "Campeche"},       {"CHP", "Chiapas"},         {"CHH", "Chihuahua"},
    {"CMX", "Ciudad de México"}, {"COA", "Coahuila de Zaragoza"}, {"COL", "Colima"},
    {"DUR", "Durango"},        {"GUA", "Guanajuato"},      {"GRO", "Guerrero"},
    {"HID", "Hidalgo"},        {"JAL", "Jalisco"},         {"MEX", "México"},
    {"MIC", "Michoacán de Ocampo"}, {"MOR", "Morelos"},    {"NAY", "Nayarit"},
    {"NLE", "Nuevo León"},     {"OAX", "Oaxaca"},          {"PUE", "Puebla"},
    {"QUE", "Querétaro"},      {"ROO", "Quintana Roo"},    {"SLP", "San Luis Potosí"},
    {"SIN", "Sinaloa"},        {"SON", "Sonora"},          {"TAB", "Tabasco"},
    {"TAM", "Tamaulipas"},     {"TLA", "Tlaxcala"},        {"VER", "Veracruz de Ignacio de la Llave"},
    {"YUC", "Yucatán"},        {"ZAC", "Zacatecas"},
};
// With 32 regions this is 33. Scope 0 has no row in the table, which is why lookups test for it
// before subtracting one.
constexpr int kScopes = 1 + static_cast<int>(std::size(kRegions));  // federal, then each region

struct Form {
  std::string_view Word;   // enum value of the norm kind's form field
  std::string_view Title;  // how titles start
  std::string_view Slug;
};
// Repeated rows are weights: of seven rows two are laws and two are regulations, so each of those
// kinds comes up 2 times in 7 and the others once in 7.
constexpr Form kForms[] = {
    {"law", "Ley", "ley"},           {"law", "Ley", "ley"},           {"code", "Código", "codigo"},
    {"regulation", "Reglamento de la Ley", "reglamento"}, {"regulation", "Reglamento de la Ley", "reglamento"},
    {"decree", "Decreto por el que se expide la Ley", "decreto"}, {"agreement", "Acuerdo sobre", "acuerdo"},
};

// Each entry continues a form's title after a space, as in "Ley de Salud", so it has to begin with
// its own preposition.
constexpr std::string_view kTopics[] = {
    "de Procedimiento Administrativo", "de Hacienda", "de Desarrollo Urbano", "de Salud",
    "de Protección Civil", "de Movilidad y Seguridad Vial", "de Transparencia y Acceso a la Información Pública",
    "de Educación", "de Equilibrio Ecológico y Protección al Ambiente", "de Catastro", "de Ingresos",
    "del Registro Civil", "de Establecimientos Mercantiles", "de Aguas", "de Obras Públicas",
    "de Fomento Económico", "de Turismo", "de Derechos Culturales", "de Asistencia Social",
    "de Mejora Regulatoria", "de Gobierno Digital", "de Archivos", "de Responsabilidades Administrativas",
    "de Vivienda", "de Desarrollo Rural Sustentable", "de Pesca y Acuacultura", "de Cementerios",
};

constexpr std::string_view kSubjects[] = {
    "La autoridad competente", "Los interesados", "La dependencia", "El solicitante",
    "Las personas físicas y morales", "La oficina de atención ciudadana", "El titular del área",
    "Los particulares", "La unidad administrativa", "El Registro Público",
};
constexpr std::string_view kActions[] = {
    "deberá resolver las solicitudes", "presentará su promoción por escrito", "podrá requerir información adicional",
    "expedirá la constancia correspondiente", "verificará el cumplimiento de los requisitos",
    "notificará la resolución al interesado", "cobrará los derechos que fije la ley de ingresos",
    "integrará el expediente con los documentos recibidos", "podrá realizar visitas de verificación",
    "publicará los formatos en su portal oficial", "admitirá la presentación por medios electrónicos",
};
constexpr std::string_view kTails[] = {
    "en un plazo máximo de tres meses", "dentro de los diez días hábiles siguientes", "con firma autógrafa o electrónica",
    "salvo que otra disposición establezca un plazo distinto", "en los términos que señale el reglamento",
    "sin exigir documentos que ya obren en su poder", "previo pago de los derechos que correspondan",
    "conforme a los lineamientos que emita la secretaría", "cuando la solicitud esté completa",
    "en días y horas hábiles", "a través de la ventanilla única",
};

// Indexed from zero, so entry 0 is fraction I. Articles get at most 6 fractions and a deliberately
// wrong reference goes one past the last, so index 6 is the highest used; raising the fraction
// limit beyond 11 would need more numerals.
constexpr std::string_view kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
constexpr std::string_view kOrdinals[] = {"primero", "segundo", "tercero", "cuarto", "quinto"};

// The name goes into the procedure's text, the slug into its file path and source address, so the
// slug has to suit both.
struct Authority {
  std::string_view Name;
  std::string_view Slug;
};
constexpr Authority kAuthorities[] = {
    {"Secretaría de Salud", "salud"},
    {"Secretaría de Administración y Finanzas", "finanzas"},
    {"Secretaría de Movilidad", "movilidad"},
    {"Secretaría de Desarrollo Económico", "economia"},
    {"Dirección General del Registro Civil", "registro-civil"},
    {"Secretaría del Medio Ambiente", "medio-ambiente"},
    {"Secretaría de Educación Pública", "educacion"},
    {"Coordinación de Protección Civil", "proteccion-civil"},
    {"Dirección de Catastro", "catastro"},
    {"Secretaría de Turismo", "turismo"},
    {"Secretaría de Cultura", "cultura"},
    {"Secretaría del Trabajo y Fomento al Empleo", "trabajo"},
};

constexpr std::string_view kProcedureStarts[] = {
    "Constancia de", "Licencia de", "Permiso de", "Registro de", "Certificado de", "Autorización de",
    "Renovación de", "Inscripción en el padrón de", "Solicitud de", "Dictamen de", "Visto bueno de",
};
constexpr std::string_view kProcedureObjects[] = {
    "funcionamiento de establecimientos mercantiles", "no adeudo", "uso de suelo", "construcción",
    "conducir para automovilistas", "protección civil", "residencia", "nacimiento", "impacto ambiental",
    "anuncios publicitarios", "espectáculos públicos", "descarga de aguas residuales", "alineamiento y número oficial",
    "prestadores de servicios turísticos", "centros de atención infantil", "venta de bebidas alcohólicas",
    "transporte de carga", "escuelas particulares", "demolición", "manejo de residuos",
};

// Key is the keyword that opens the requirement's line, not an identifier; ID and Label follow it
// in quotes.
struct Requirement {
  std::string_view ID;
  std::string_view Label;
  std::string_view Key;
};
// Procedures walk this table in strides of 3. With 14 rows, which share no factor with 3, up to 14
// picks are distinct; a row count divisible by 3 could repeat an id within one procedure.
constexpr Requirement kRequirements[] = {
    {"identificacion", "Identificación oficial vigente", "document"},
    {"comprobante-domicilio", "Comprobante de domicilio no mayor a tres meses", "document"},
    {"acta-nacimiento", "Acta de nacimiento", "document"},
    {"curp", "Clave Única de Registro de Población (CURP)", "document"},
    {"solicitud", "Formato de solicitud debidamente llenado y firmado", "form"},
    {"pago-derechos", "Comprobante de pago de derechos", "payment"},
    {"acta-constitutiva", "Acta constitutiva de la empresa", "document"},
    {"poder-notarial", "Poder notarial del representante legal", "document"},
    {"fotografias", "Dos fotografías tamaño infantil a color", "document"},
    {"constancia-fiscal", "Constancia de situación fiscal", "document"},
    {"planos", "Planos arquitectónicos del inmueble firmados por perito", "document"},
    {"dictamen-pc", "Dictamen favorable de protección civil", "proof"},
    {"titulo-propiedad", "Título de propiedad o contrato de arrendamiento", "document"},
    {"carta-responsiva", "Carta responsiva del director de obra", "form"},
};

struct Case {
  std::string_view ID;
  std::string_view Label;
};
constexpr Case kCases[] = {
    {"persona-fisica", "Persona física"}, {"persona-moral", "Persona moral"},
    {"primera-vez", "Trámite por primera vez"}, {"renovacion", "Renovación"},
    {"menor-de-edad", "Solicitante menor de edad"},
};

// Also walked in strides of 3. Eight entries share no factor with 3, so the at most six steps of a
// procedure have different texts.
constexpr std::string_view kSteps[] = {
    "Presentar la solicitud con sus anexos en la ventanilla única",
    "Pagar los derechos correspondientes en la caja o en línea",
    "Agendar una cita en el portal de la dependencia",
    "Llenar el formato de solicitud en línea",
    "Recibir la visita de verificación en el domicilio señalado",
    "Atender, en su caso, la prevención que formule la autoridad",
    "Recoger la resolución en la oficina que atendió el trámite",
    "Descargar el documento firmado electrónicamente",
};
// The doubled entry makes in_person come up 2 times in 5.
constexpr std::string_view kChannels[] = {"online", "in_person", "in_person", "phone", "mail"};

struct Ingredient {
  std::string_view ID;
  std::string_view Label;
  std::string_view Unit;
};
// Walked in strides of 5; with 12 rows the at most seven ingredients of a recipe are distinct. A
// row count divisible by 5 could break that.
constexpr Ingredient kIngredients[] = {
    {"harina", "Harina de trigo", "g"},  {"azucar", "Azúcar", "g"},         {"huevo", "Huevo", "piezas"},
    {"leche", "Leche entera", "ml"},     {"mantequilla", "Mantequilla", "g"}, {"sal", "Sal de mar", "g"},
    {"chile", "Chile guajillo", "piezas"}, {"tomate", "Jitomate", "g"},     {"cebolla", "Cebolla blanca", "piezas"},
    {"ajo", "Ajo", "dientes"},           {"maiz", "Masa de maíz nixtamalizado", "g"}, {"frijol", "Frijol negro", "g"},
};
constexpr std::string_view kDishes[] = {
    "Pan de muerto", "Mole poblano", "Tamales verdes", "Pozole rojo", "Chiles en nogada", "Sopa de lima",
    "Cochinita pibil", "Enchiladas suizas", "Tlayudas", "Arroz con leche",
};
constexpr std::string_view kRecipeSteps[] = {
    "Mezclar los ingredientes secos", "Dejar reposar la masa", "Hornear a fuego medio", "Moler los chiles con el ajo",
    "Cocer a fuego lento", "Servir caliente", "Freír la cebolla hasta que esté transparente",
};

// Day number (from 1970-01-01) as YYYY-MM-DD.
std::string Date(int days) {
  // Moves day zero to 1 March of year 0, so that a leap day is the last day of its counted year.
  // Day 0 becomes 719468 and comes out below as 1970-01-01.
  int z = days + 719468;
  // A 400-year cycle has 146097 days. Integer division rounds toward zero, so negative values are
  // shifted first to round down instead. For 719468 the cycle is 4.
  int era = (z >= 0 ? z : z - 146096) / 146097;
  int doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, which gives a year of 0 to 399 within the
  // cycle. Day 135080 of the cycle gives 134991 / 365 = 369.
  int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int y = yoe + era * 400;
  int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. From there each run of five months has 153 days, which lets one
  // linear formula find the month: day 306 gives 1532 / 153 = 10, January.
  int mp = (5 * doy + 2) / 153;
  int d = doy - (153 * mp + 2) / 5 + 1;
  int m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counted year that began the March before, so the calendar
  // year is one higher: 1969 becomes 1970 in the example.
  if (m <= 2) ++y;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// 1970-01-01 plus the days of the given year's start; good enough for spreading dates.
int YearStart(int year) { return (year - 1970) * 365 + (year - 1969) / 4; }

// Changes ASCII letters alone and ignores the locale; the bytes of multi-byte UTF-8 characters
// pass through as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Pads with zeros to at least width, so 42 at width 5 gives "00042". A longer number is not cut,
// but then byte order no longer follows numeric order.
std::string Number(int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

// Scope 14 gives "MX-JAL" and scope 0 plain "MX". The scope must be below kScopes, as the table is
// read without a check.
std::string Scope(int scope) { return scope == 0 ? "MX" : "MX-" + std::string(kRegions[scope - 1].Code); }
std::string ScopeFolder(int scope) { return scope == 0 ? "federal" : Lower(kRegions[scope - 1].Code); }

// Label is the number printed in the text, not a position: labels start at 1 to 5 and leave gaps.
struct Article {
  int Label;
  int Fractions;  // 0 or the number of fractions, I, II, …
};

// What later procedures need to know of a norm; its title and summaries exist only in the text.
// Articles must not be empty and must ascend by Label, since references take a remainder by their
// count and treat the last label as the highest.
struct Norm {
  std::string ID;
  int Scope = 0;
  int Start = 0;     // in force since (day number)
  int End = -1;      // repealed on, or -1
  std::vector<Article> Articles;
};

// One draw per statement, which fixes the order in which subject, action and tail are taken from
// the stream.
std::string Sentence(Rng& rng) {
  std::string s(rng.Pick(kSubjects));
  s += ' ';
  s += rng.Pick(kActions);
  s += ' ';
  s += rng.Pick(kTails);
  s += '.';
  return s;
}

// Appends one norm to out. The caller must have filled in the scope, dates and articles, as this
// writes them out and changes nothing in n.
void NormText(Rng& rng, const Norm& n, const Form& form, std::string_view topic, std::string& out) {
  out += "# Ficha de la norma: solo se listan los artículos que citan los trámites.\n";
  out += "norm \"" + n.ID + "\"\n";
  std::string title = std::string(form.Title) + " " + std::string(topic);
  title += n.Scope == 0 ? " (federal)" : " del Estado de " + std::string(kRegions[n.Scope - 1].Name);
  out += "  title \"" + title + "\"\n";
  out += "  form " + std::string(form.Word) + "\n";
  out += "  jurisdiction " + Scope(n.Scope) + "\n";
  // Publication comes 15 to 200 days before the norm takes force.
  int published = n.Start - rng.Int(15, 200);
  out += "  published " + Date(published) + "\n";
  out += "  in_force " + Date(n.Start) + "\n";
  if (n.End >= 0) out += "  until " + Date(n.End) + "\n";
  if (rng.PerMille(600)) out += "  last_amended " + Date(n.Start + rng.Int(200, 6000)) + "\n";
  // About one norm in 40 has its check date left open with a note instead of a date.
  if (rng.PerMille(25)) {
    out += "  as_of unresolved note \"Verificar contra la última publicación oficial\"\n";
  } else {
    out += "  as_of " + Date(YearStart(2025) + rng.Int(0, 600)) + "\n";
  }
  out += "  source \"https://periodico-oficial.example.gob.mx/" + ScopeFolder(n.Scope) + "/" +
         Number(rng.Int(1, 99999), 5) + ".pdf\"\n";
  for (const Article& a : n.Articles) {
    out += "\n  article " + std::to_string(a.Label) + "\n";
    out += "    summary \"" + Sentence(rng) + "\"\n";
    for (int f = 0; f < a.Fractions; ++f) {
      out += "    fraction " + std::string(kRoman[f]) + "\n";
      out += "      summary \"En su caso, " + std::string(rng.Pick(kActions)) + " " + std::string(rng.Pick(kTails)) + ".\"\n";
    }
  }
  if (rng.PerMille(300)) {
    // At most three, within the five ordinals of the table.
    int k = rng.Int(1, 3);
    for (int t = 0; t < k; ++t) {
      out += "\n  transitory " + std::string(kOrdinals[t]) + "\n";
      out += "    summary \"El presente ordenamiento entrará en vigor al día siguiente de su publicación.\"\n";
    }
  }
}

// A part reference into n: usually an existing article (with one of its
// fractions now and then); rarely a part the norm does not list.
std::string PartsOf(Rng& rng, const Norm& n) {
  // Drawn before the rare miss below is decided, so both outcomes use up this draw.
  const Article& a = n.Articles[rng.Next() % n.Articles.size()];
  // Labels ascend, so anything above the last one is surely absent: a norm ending at article 60
  // yields 61 to 69.
  if (rng.PerMille(15)) return "article " + std::to_string(n.Articles.back().Label + rng.Int(1, 9));
  std::string s = "article " + std::to_string(a.Label);
  if (a.Fractions > 0 && rng.PerMille(400)) {
    // The index counts from zero, so a.Fractions itself is one past the end: an article with four
    // fractions is then cited for fraction V. Otherwise the index stays among those listed.
    int f = rng.PerMille(10) ? a.Fractions : rng.Int(0, a.Fractions - 1);
    s += " fraction " + std::string(kRoman[f]);
  }
  return s;
}

struct Procedure {
  std::string ID;
  int Scope = 0;
  // Index into kAuthorities; it also shifts which step texts the procedure gets.
  int Authority = 0;
};

// Appends one procedure to out. The basis_id is separate from basis so that the text can name an
// absent norm while its article numbers still come from a real one. References without a norm name
// draw their parts from basis; the fee names its own norm.
void ProcedureText(Rng& rng, const Procedure& p, const Norm& basis, const std::string& basis_id,
                   const Norm& fee_norm, std::string& out) {
  const Authority& auth = kAuthorities[p.Authority];
  out += "procedure \"" + p.ID + "\"\n";
  out += "  title \"" + std::string(rng.Pick(kProcedureStarts)) + " " + std::string(rng.Pick(kProcedureObjects)) +
         "\"\n";
  out += "  lang es\n";
  out += "  jurisdiction " + Scope(p.Scope) + "\n";
  // About 3 procedures in 1000 misspell this key.
  const bool typo = rng.PerMille(3);
  out += std::string(typo ? "  autority" : "  authority") + " \"" + std::string(auth.Name) + "\"\n";
  out += rng.PerMille(500) ? "  audience individuals\n" : "  audience individuals businesses\n";
  const int cited = std::max(basis.Start, fee_norm.Start);
  // Normally 100 to 4000 days after the later of the two norms, but no later than a day drawn from
  // the 301 starting with 2026. With cited at 18000, a draw of 3000 and a cap of 20554, the start
  // is 20554. The outer max holds the start at or after both norms should these ranges change.
  int start = std::max(std::min(cited + rng.Int(100, 4000), YearStart(2026) + rng.Int(0, 300)), cited);
  if (rng.PerMille(15)) start = cited - rng.Int(10, 300);  // before a norm it cites: a warning
  out += "  in_force " + Date(start) + "\n";
  out += "  as_of " + Date(YearStart(2025) + rng.Int(0, 600)) + "\n";
  if (rng.PerMille(150)) {
    out += "  official_id unresolved note \"Homoclave del trámite, si la tiene\"\n";
  } else {
    out += "  official_id " + std::string(kRegions[rng.Next() % std::size(kRegions)].Code) + "-" +
           Number(rng.Int(1, 999), 3) + "-" + Number(rng.Int(1, 99), 2) + "\n";
  }
  out += "  source \"https://tramites.example.gob.mx/" + ScopeFolder(p.Scope) + "/" + std::string(auth.Slug) + "/" +
         Number(rng.Int(1, 99999), 5) + "\"\n";
  // InProgress finds this line by its two-space indent and the word norm. The fee's reference is
  // indented by four, so it is not taken for the basis.
  out += "  grounded_in norm \"" + basis_id + "\" " + PartsOf(rng, basis) + "\n";

  // Indexes of the cases declared in this procedure. While it is empty, requirements and steps
  // carry no case.
  std::vector<int> cases;
  if (rng.PerMille(450)) {
    int k = rng.Int(2, 3);
    // Leaves room for k neighbouring entries: with five cases and k = 3 the run starts at 0, 1 or
    // 2.
    int first = rng.Int(0, static_cast<int>(std::size(kCases)) - k);
    out += "\n  cases\n";
    for (int c = first; c < first + k; ++c) {
      cases.push_back(c);
      out += "    case \"" + std::string(kCases[c].ID) + "\" \"" + std::string(kCases[c].Label) + "\"";
      if (rng.PerMille(300)) out += " grounded_in " + PartsOf(rng, basis);
      out += "\n";
    }
  }

  out += "\n  requires\n";
  int nreq = rng.Int(2, 7);
  int offset = rng.Int(0, static_cast<int>(std::size(kRequirements)) - 1);
  for (int r = 0; r < nreq; ++r) {
    // An offset of 12 gives rows 12, 1, 4, 7 and so on, wrapping at the end of the table.
    const Requirement& q = kRequirements[(offset + r * 3) % std::size(kRequirements)];
    out += "    " + std::string(q.Key) + " \"" + std::string(q.ID) + "\" \"" + std::string(q.Label) + "\"";
    if (!cases.empty() && rng.PerMille(200)) {
      // About one in 50 of these names a case that is in no table and so is not declared above;
      // the rest pick one of the declared cases.
      std::string_view c = rng.PerMille(20) ? "persona-extranjera" : kCases[cases[rng.Next() % cases.size()]].ID;
      out += " case \"" + std::string(c) + "\"";
    }
    if (rng.PerMille(50)) {
      out += " note \"Fundamento por confirmar: la ficha oficial no cita el artículo\"\n";
    } else {
      out += " grounded_in " + PartsOf(rng, basis) + "\n";
    }
  }

  if (rng.PerMille(700)) {
    out += "\n  fee\n";
    if (rng.PerMille(50)) {
      out += "    amount unresolved note \"Costo por confirmar en la ley de ingresos vigente\"\n";
    } else {
      out += "    amount " + std::to_string(rng.Int(50, 9000)) + (rng.PerMille(300) ? ".50" : "") + "\n";
    }
    out += "    currency MXN\n";
    // Names its norm outright because fee_norm is drawn separately from the basis and may differ
    // from it.
    out += "    grounded_in norm \"" + fee_norm.ID + "\" " + PartsOf(rng, fee_norm) + "\n";
  }

  out += "\n  steps\n";
  int nsteps = rng.Int(2, 6);
  const bool misnumbered = rng.PerMille(3);
  for (int s = 1; s <= nsteps; ++s) {
    // Shifts the last number alone, so a misnumbered list of four reads 1, 2, 3, 5.
    int shown = misnumbered && s == nsteps ? s + 1 : s;
    out += "    " + std::to_string(shown) + " \"" + std::string(kSteps[(s * 3 + p.Authority) % std::size(kSteps)]) +
           "\" channel " + std::string(rng.Pick(kChannels));
    if (!cases.empty() && rng.PerMille(100)) out += " case \"" + std::string(kCases[cases.front()].ID) + "\"";
    if (rng.PerMille(300)) out += " grounded_in " + PartsOf(rng, basis);
    out += "\n";
  }

  out += "\n  deadline response " + std::to_string(rng.Int(3, 30)) + " business_days grounded_in " +
         PartsOf(rng, basis) + "\n";
  if (rng.PerMille(400)) {
    // A quarter of the 40% that reach this point, so about one procedure in ten has an open
    // resolution deadline.
    if (rng.PerMille(250)) {
      out += "  deadline resolution unresolved note \"Confirmar el plazo de resolución\"\n";
    } else {
      out += "  deadline resolution " + std::to_string(rng.Int(1, 6)) + " months\n";
    }
  }
  static constexpr std::string_view kValidity[] = {"months", "years"};
  out += "  output \"resolucion\" \"Resolución del trámite\" validity " + std::to_string(rng.Int(1, 5)) + " " +
         std::string(rng.Pick(kValidity)) + "\n";
}

// The number appears in both id and title, so recipes of the same dish stay distinct as long as
// the caller passes different numbers.
void RecipeText(Rng& rng, int number, std::string& out) {
  out += "recipe \"receta-" + Number(number, 6) + "\"\n";
  out += "  title \"" + std::string(rng.Pick(kDishes)) + " " + std::to_string(number) + "\"\n";
  out += "  lang es\n";
  out += "  servings " + std::to_string(rng.Int(2, 12)) + "\n";
  out += "  time " + std::to_string(rng.Int(1, 5)) + " hours\n";
  out += "  ingredients\n";
  int k = rng.Int(3, 7);
  int offset = rng.Int(0, static_cast<int>(std::size(kIngredients)) - 1);
  for (int i = 0; i < k; ++i) {
    const Ingredient& g = kIngredients[(offset + i * 5) % std::size(kIngredients)];
    out += "    ingredient \"" + std::string(g.ID) + "\" \"" + std::string(g.Label) + "\" " +
           std::to_string(rng.Int(1, 500)) + " " + std::string(g.Unit) + "\n";
  }
  out += "  steps\n";
  int s = rng.Int(3, 6);
  for (int i = 1; i <= s; ++i) {
    out += "    " + std::to_string(i) + " \"" + std::string(rng.Pick(kRecipeSteps)) + "\" time " +
           std::to_string(rng.Int(5, 60)) + " minutes\n";
  }
  // Separates recipes that share a file.
  out += "\n";
}

}  // namespace

Corpus Generate(int documents, std::uint64_t seed) {
  Corpus c;
  // Nothing to generate: the result has no files and both counts are zero.
  if (documents <= 0) return c;
  Rng rng(seed);
  const int recipes = documents / 20;
  // At least one norm, because procedures take a remainder by the number of norms. For 4 documents
  // this gives 1 norm and 3 procedures; for 100 it gives 20, with 5 recipes and 75 procedures.
  const int norms = std::max(1, documents / 5);
  const int procedures = documents - recipes - norms;

  // Norms first: procedures cite their articles. Norm i lies in scope i % kScopes,
  // so that every scope has norms once there are a few dozen.
  std::vector<Norm> ns(static_cast<std::size_t>(norms));
  // Indexes into ns by scope, used to find a fee norm beside a procedure's basis. With fewer than
  // 33 norms the later scopes stay empty.
  std::vector<std::vector<int>> by_scope(kScopes);
  for (int i = 0; i < norms; ++i) {
    Norm& n = ns[static_cast<std::size_t>(i)];
    n.Scope = i % kScopes;
    const Form& form = kForms[rng.Next() % std::size(kForms)];
    std::string_view topic = rng.Pick(kTopics);
    // The running index i makes the ID unique even where scope and form repeat.
    n.ID = (n.Scope == 0 ? std::string("mx") : "mx-" + Lower(kRegions[n.Scope - 1].Code)) + "/" +
           std::string(form.Slug) + "-" + Number(i, 5);
    n.Start = YearStart(1985) + rng.Int(0, 35 * 365);
    if (rng.PerMille(20)) n.End = n.Start + rng.Int(365, 12 * 365);
    int articles = rng.Int(8, 24);
    int label = rng.Int(1, 5);
    for (int a = 0; a < articles; ++a) {
      n.Articles.push_back({label, rng.PerMille(250) ? rng.Int(2, 6) : 0});
      // A step of at least 1 keeps the labels strictly ascending, which out-of-range references
      // depend on.
      label += rng.Int(1, 4);
    }
    by_scope[static_cast<std::size_t>(n.Scope)].push_back(i);
    CorpusFile f;
    f.Path = "normas/" + ScopeFolder(n.Scope) + "/" + std::string(form.Slug) + "-" + Number(i, 5) + ".qvl";
    NormText(rng, n, form, topic, f.Content);
    c.Files.push_back(std::move(f));
  }

  for (int j = 0; j < procedures; ++j) {
    Procedure p;
    // The basis: a norm of the procedure's own scope, or a federal one.
    const Norm& basis = ns[rng.Next() % ns.size()];
    // Of the procedures based on a federal norm, about 70% are moved to a region; the others keep
    // the scope of their basis.
    p.Scope = basis.Scope == 0 && rng.PerMille(700) ? rng.Int(1, kScopes - 1) : basis.Scope;
    if (rng.PerMille(10)) p.Scope = rng.Int(1, kScopes - 1);  // now and then another state's norm
    p.Authority = rng.Int(0, static_cast<int>(std::size(kAuthorities)) - 1);
    p.ID = Lower(Scope(p.Scope)) + "/tramite-" + Number(j, 6);
    // Looked up by the scope of the basis, not of the procedure, which may have changed. The list
    // holds at least the basis itself, so the remainder below is never by zero, and the fee may
    // cite the same norm.
    const std::vector<int>& same = by_scope[static_cast<std::size_t>(basis.Scope)];
    const Norm& fee_norm = ns[static_cast<std::size_t>(same[rng.Next() % same.size()])];
    std::string basis_id = rng.PerMille(5) ? basis.ID + "-bis" : basis.ID;  // a norm not among the inputs
    CorpusFile f;
    f.Path = "tramites/" + ScopeFolder(p.Scope) + "/" + std::string(kAuthorities[p.Authority].Slug) + "/tramite-" +
             Number(j, 6) + ".qvl";
    ProcedureText(rng, p, basis, basis_id, fee_norm, f.Content);
    c.Files.push_back(std::move(f));
  }

  // Recipe books of one to four recipes each.
  for (int r = 0; r < recipes;) {
    // Capped by what is left: six recipes with draws of 4 and 4 make one book of four and one of
    // two.
    int k = std::min(recipes - r, rng.Int(1, 4));
    CorpusFile f;
    f.Path = "recetas/" + Lower(kRegions[static_cast<std::size_t>(r) % std::size(kRegions)].Code) + "/recetario-" +
             Number(r, 6) + ".qvl";
    f.Content = "# Recetario regional.\n";
    for (int i = 0; i < k; ++i) RecipeText(rng, r + i, f.Content);
    c.Files.push_back(std::move(f));
    r += k;
  }

  // Every path carries a running number and is unique, so the unstable sort still has a single
  // possible result.
  std::sort(c.Files.begin(), c.Files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.Path < b.Path; });
  c.Documents = documents;
  for (const CorpusFile& f : c.Files) c.Bytes += f.Content.size();
  return c;
}

// Works on its own copy of the corpus, rebuilding each file's text with lines added and none
// removed. The document count stays, as no document is added.
Corpus InProgress(Corpus c, std::uint64_t seed) {
  // Gives a stream different from the one Generate draws for the same seed.
  Rng rng(seed ^ 0x5EED);
  c.Bytes = 0;
  for (CorpusFile& f : c.Files) {
    std::string out;
    out.reserve(f.Content.size() + 256);
    std::size_t at = 0;
    bool basis = false;  // the document's first reference is yet to come
    while (at < f.Content.size()) {
      std::size_t end = f.Content.find('\n', at);
      // Keeps the newline in the line and takes a last line without one up to the end of the text.
      // Either way end passes at, so the loop finishes.
      end = end == std::string::npos ? f.Content.size() : end + 1;
      // A view into the old text. It stays valid because additions go to out and the content is
      // replaced after the loop.
      const std::string_view line(f.Content.data() + at, end - at);
      out += line;
      const bool procedure = line.starts_with("procedure \""), norm = line.starts_with("norm \"");
      if (procedure || norm) {
        out += "  observaciones \"pendiente de revisión\"\n";
        if (norm && rng.PerMille(500)) out += "  articulo 1\n";
        // Set anew at each heading, so a reference is never carried over from one document to the
        // next.
        basis = procedure && rng.PerMille(700);
      } else if (basis && line.starts_with("  grounded_in norm \"")) {
        // After the basis, which relative references go on resolving to.
        const std::size_t q = line.find('"');
        // Reuses the quoted ID, so a basis of "mx/ley-00000" gains a reference to
        // "mx/ley-00000-borrador".
        out += "  grounded_in norm \"" + std::string(line.substr(q + 1, line.find('"', q + 1) - q - 1)) +
               "-borrador\" article " + std::to_string(rng.Int(1, 30)) + "\n";
        // Limits the addition to one per procedure.
        basis = false;
      }
      at = end;
    }
    f.Content = std::move(out);
    c.Bytes += f.Content.size();
  }
  return c;
}

}  // namespace quarvel::bench
