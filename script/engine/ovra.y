// The Ovra language: the scanner and the LALR(1) grammar that build the parse tree the
// evaluator runs. Constant expressions of declarations are folded while parsing.
%class TOvraParser
%value TNode*
%header {
#include <functional>
#include <string>

#include "platform/com/variant.h"
#include "script/engine/node.h"
#include "script/engine/ovra_tokens.h"
}
%members {
  // Makes and owns every node of the parse.
  TNodeBuilder Nodes{Lib};
  // The tree of the accepted text (nil for an empty statement).
  TNode* Root = nullptr;
  // Resolves an enumeration reference ("enum.Colour.Red") to its value; without it every
  // reference fails to resolve.
  std::function<bool(const std::string&, Variant&)> ResolveEnumeration;

 private:
  int Identifier();
  int Enumeration();
  int HexNumber();
  int Decimal();
  int Real();
  int DateLiteral();
  int StringLiteral();
  int Special();
  int Operator(int token, std::uint16_t attribute);
  void SkipBlockComment();
  void SkipMarkupComment();
  TNode* Block(TNode* declarations, TNode* statements, TNode* end);
  TNode* PropSection(TNode* target, TNode* entries);
  TNode* BracketType(TNode* name, TNode* constant);
  TNode* Fold(int op, TNode* left, TNode* right);
  TNode* Undefined(TNode* name);
  static int Tok(TNode* node) { return node == nullptr ? 0 : node->Token; }
}
%code {
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/com/variant_ops.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
}
%token T_AND 258 T_ARRAY 259 T_BEGIN 260 T_CASE 261 T_CONST 262 T_DATAENTRY 263
%token T_GLOBAL 264 T_DIV 265 T_DO 266 T_ELSE 267 T_END 268 T_EXTERN 270 T_FALSE 271
%token T_FILE 272 T_FOR 273 T_FORWARD 274 T_FUNCTION 275 T_GOTO 276 T_IF 277 T_IN 278
%token T_LABEL 279 T_MOD 280 T_NIL 281 T_NOT 282 T_NOTEBOOK 283 T_OF 284 T_OR 285
%token T_OTHERWISE 286 T_PACKED 287 T_PROCEDURE 288 T_PROGRAM 289 T_RECORD 290
%token T_REPEAT 291 T_REPORT 292 T_REPORTSCRIPT 293 T_SET 294 T_SHL 295 T_SHR 296
%token T_STEP 297 T_STRINGTYPE 298 T_THEN 299 T_TO 300 T_DOWNTO 301 T_TRUE 302 T_TYPE 303
%token T_UNTIL 304 T_VAR 305 T_WHILE 306 T_WITH 307 T_XOR 308 T_YIELD 309 T_RESTART 310
%token T_NULL 311 T_TRY 312 T_EXCEPT 313 T_EXCEPTION 314 T_FINALLY 315 T_RAISE 316
%token T_EXIT 317 T_BREAK 318 T_DATASET 319 T_PROPS 320 T_CONTINUE 321 T_LEAVE 322
%token T_BITAND 323 T_BITOR 324 T_POWER 325 T_RANGE 326 T_ASSIGN 327 T_EQ 328 T_GE 329
%token T_GT 330 T_ID 331 T_LE 332 T_LT 333 T_NE 334 T_LIKE 335 T_SOUNDS 336 T_NUMBER 337
%token T_CONSTANT 338 T_REAL 339 T_DATE 340 T_STRING 341 T_USERID 342 T_GROUPID 343
%token T_LOGIN 344 T_DBALIAS 345 T_SERVER 346 T_DBNAME 347 T_TODAY 348 T_TIME 349
%token T_NOW 350 T_ILLEGAL 351 T_CLOSE 352 T_INVOKE 353 T_MENUITEM 354 T_START 355
%token T_DIALOG 356 T_DEBUG 357
// The conditional is right-associative and its else part takes the additive operators
// that follow it: a + b ? c : d + e is (a + b) ? c : (d + e).
%right '?' ':'
%left '+' '-' T_OR
// An ELSE belongs to the nearest IF, also inside a CASE arm.
%expect 1
L [A-Za-z_]
D [0-9]
H [0-9A-Fa-f]
MONTH ({D}|0[1-9]|1[0-2])
DAY ({D}|[0-2]{D}|3[01])
YEAR ({D}{D}|[12]{D}{D}{D})
%%
program       : statement                       { Root = $1; }
              | statement ';'                   { Root = $1; }
              | declarations                    { Root = $1; }
              ;
declarations  : section
              | declarations section            { $$ = NodeSequence($1, {$2}); }
              ;
section       : T_CONST const_decls             { $$ = $2; }
              | T_GLOBAL global_decls           { $$ = $2; }
              | T_TYPE type_decls               { $$ = $2; }
              | T_VAR var_decls                 { $$ = $2; }
              | T_PROPS '(' designator ')' prop_decls { $$ = PropSection($3, $5); }
              ;
const_decls   : const_decl
              | const_decls const_decl          { $$ = NodeSequence($1, {$2}); }
              ;
const_decl    : T_ID T_EQ const_expr ';'        { $$ = Nodes.NewNode(nkConstDecl, {$1, nullptr, $3}); }
              | T_ID ':' type T_EQ const_expr ';' { $$ = Nodes.NewNode(nkConstDecl, {$1, $3, $5}); }
              ;
global_decls  : global_decl
              | global_decls global_decl        { $$ = NodeSequence($1, {$2}); }
              ;
global_decl   : T_ID T_EQ const_expr ';'        { $$ = Nodes.NewNode(nkGlobalDecl, {$1, nullptr, $3}); }
              | T_ID ':' type T_EQ const_expr ';' { $$ = Nodes.NewNode(nkGlobalDecl, {$1, $3, $5}); }
              | T_ID ':' type ';'               { $$ = Nodes.NewNode(nkGlobalDecl, {$1, $3, nullptr}); }
              ;
type_decls    : type_decl
              | type_decls type_decl            { $$ = NodeSequence($1, {$2}); }
              ;
type_decl     : T_ID T_EQ type ';'              { $$ = Nodes.NewNode(nkTypeDecl, {$1, $3}); }
              ;
var_decls     : var_decl
              | var_decls var_decl              { $$ = NodeSequence($1, {$2}); }
              ;
var_decl      : id_list ':' type ';'            { $$ = Nodes.NewNode(nkVarDecl, {$1, $3}); }
              ;
id_list       : T_ID
              | id_list ',' T_ID                { $$ = NodeSequence($1, {$3}); }
              ;
prop_decls    : prop_decl
              | prop_decls prop_decl            { $$ = NodeSequence($1, {$2}); }
              ;
prop_decl     : T_ID ':' type ';'               { $$ = Nodes.NewNode(nkPropDecl, {$1, $3, nullptr}); }
              | T_ID T_EQ const_expr ';'        { $$ = Nodes.NewNode(nkPropDecl, {$1, $3, nullptr}); }
              | T_ID ':' type T_EQ const_expr ';' { $$ = Nodes.NewNode(nkPropDecl, {$1, $3, $5}); }
              ;
type          : simple_type
              | '^' T_ID                        { $$ = $1; }
              | T_ARRAY '[' simple_types ']' T_OF type { $$ = Nodes.NewNode(nkArrayType, {$3, $6}); }
              | T_SET T_OF simple_type          { $$ = $1; }
              | T_ID '[' const_expr ']'         { $$ = BracketType($1, $3); }
              ;
simple_types  : simple_type
              | simple_types ',' simple_type    { $$ = NodeSequence($1, {$3}); }
              ;
simple_type   : T_ID
              | literal T_RANGE const_primary   { $$ = Nodes.NewNode(nkRange, {$1, $3}); }
              | '(' id_list ')'                 { $$ = $1; }
              ;
statement     : %empty                          { $$ = nullptr; }
              | designator T_ASSIGN expr        { $$ = Nodes.NewTokenNode(nkOperation, tkAssign, {$1, $3}); }
              | designator
              | T_RAISE                         { $$ = Nodes.NewNode(nkRaise, {$1}); }
              | T_RAISE expr                    { $$ = Nodes.NewNode(nkRaise, {$1, $2}); }
              | T_RAISE expr ',' expr           { $$ = Nodes.NewNode(nkRaise, {$1, $4, $2}); }
              | T_BEGIN statements T_END        { $$ = Block(nullptr, $2, $3); }
              | declarations T_BEGIN statements T_END { $$ = Block($1, $3, $4); }
              | T_IF expr T_THEN statement      { $$ = Nodes.NewTokenNode(nkStatement, tkIf, {$2, $4, nullptr}); }
              | T_IF expr T_THEN statement T_ELSE statement { $$ = Nodes.NewTokenNode(nkStatement, tkIf, {$2, $4, $6}); }
              | T_CASE expr T_OF case_arms T_END { $$ = Nodes.NewTokenNode(nkStatement, tkCase, {$2, $4, nullptr}); }
              | T_CASE expr T_OF case_arms T_ELSE statement T_END { $$ = Nodes.NewTokenNode(nkStatement, tkCase, {$2, $4, $6}); }
              | T_CASE expr T_OF case_arms T_ELSE statement ';' T_END { $$ = Nodes.NewTokenNode(nkStatement, tkCase, {$2, $4, $6}); }
              | T_REPEAT statement_list T_UNTIL expr { $$ = Nodes.NewTokenNode(nkStatement, tkRepeat, {$4, $2}); }
              | T_WHILE expr T_DO statement     { $$ = Nodes.NewTokenNode(nkStatement, tkWhile, {$2, $4}); }
              | T_FOR designator T_ASSIGN expr T_TO expr T_DO statement
                { $$ = Nodes.NewTokenNode(nkStatement, tkFor, {$2, $4, $6, nullptr, $8}); }
              | T_FOR designator T_ASSIGN expr T_TO expr T_STEP expr T_DO statement
                { $$ = Nodes.NewTokenNode(nkStatement, tkFor, {$2, $4, $6, $8, $10}); }
              | T_FOR designator T_ASSIGN expr T_DOWNTO expr T_DO statement
                {
                  TNode* step = Nodes.NewConstant(CONST_INTEGER, Variant(-1));
                  $$ = Nodes.NewTokenNode(nkStatement, tkFor, {$2, $4, $6, step, $8});
                }
              | T_FOR designator T_ASSIGN expr T_DOWNTO expr T_STEP expr T_DO statement
                {
                  // The step is evaluated when the loop starts, like the limits; the node
                  // is marked descending so that the loop counts down by the step's size.
                  $$ = Nodes.NewTokenNode(nkStatement, tkFor, {$2, $4, $6, $8, $10});
                  if ($$ != nullptr) $$->Value = Variant(true);
                }
              | T_WITH designators T_DO statement { $$ = Nodes.NewTokenNode(nkStatement, tkWith, {$2, $4}); }
              | T_TRY statement_list T_EXCEPT statement_list T_END
                { $$ = Nodes.NewTokenNode(nkStatement, tkTry, {$2, $4, nullptr}); }
              | T_TRY statement_list T_FINALLY statement_list T_END
                { $$ = Nodes.NewTokenNode(nkStatement, tkTry, {$2, nullptr, $4}); }
              | T_TRY statement_list T_EXCEPT statement_list T_FINALLY statement_list T_END
                { $$ = Nodes.NewTokenNode(nkStatement, tkTry, {$2, $4, $6}); }
              | T_CONTINUE                      { $$ = Nodes.NewTokenNode(nkStatement, tkContinue); }
              | T_EXIT                          { $$ = Nodes.NewTokenNode(nkStatement, tkExit); }
              | T_BREAK                         { $$ = Nodes.NewTokenNode(nkStatement, tkBreak); }
              | T_LEAVE                         { $$ = Nodes.NewTokenNode(nkStatement, tkLeave); }
              | T_DIALOG expr                   { $$ = Nodes.NewTokenNode(nkStatement, tkDialog, {$2}); }
              | T_DEBUG expr                    { $$ = Nodes.NewTokenNode(nkDebug, tkDebug, {nullptr, $2}); }
              | host_command
              ;
statements    : statement
              | statements ';' statement        { $$ = NodeSequence($1, {$3}); }
              ;
statement_list : statements                     { $$ = Nodes.NewNode(nkBlock, {nullptr, $1}); }
              ;
designators   : designator
              | designators ',' designator      { $$ = NodeSequence($1, {$3}); }
              ;
case_arms     : case_arm
              | case_arms ';' case_arm          { $$ = NodeSequence($1, {$3}); }
              ;
case_arm      : %empty                          { $$ = nullptr; }
              | case_labels ':' statement       { $$ = Nodes.NewNode(nkCaseArm, {$1, $3}); }
              ;
case_labels   : case_label
              | case_labels ',' case_label      { $$ = NodeSequence($1, {$3}); }
              ;
case_label    : expr
              | expr T_RANGE expr               { $$ = Nodes.NewNode(nkRange, {$1, $3}); }
              ;
host_command  : T_YIELD                         { $$ = Nodes.NewTokenNode(nkStatement, tkYield); }
              | T_CLOSE designator              { $$ = Nodes.NewTokenNode(nkStatement, tkClose, {$2}); }
              | T_INVOKE T_MENUITEM '(' simple ')' { $$ = Nodes.NewTokenNode(nkStatement, tkInvoke, {$4}); }
              | T_INVOKE T_MENUITEM '(' simple ',' simple ')' { $$ = Nodes.NewTokenNode(nkStatement, tkInvoke, {$4, $6}); }
              | T_RESTART                       { $$ = Nodes.NewTokenNode(nkStatement, tkRestart); }
              ;
designator    : T_ID
              | T_EXCEPTION                     { $$ = Nodes.NewNode(nkException); }
              | designator '[' exprs ']'        { $$ = Nodes.NewNode(nkIndex, {$1, $3}); }
              | designator '(' exprs ')'        { $$ = Nodes.NewNode(nkCall, {$1, $3}); }
              | designator '.' T_ID             { $$ = Nodes.NewNode(nkMember, {$1, $3}); }
              | designator '^'                  { $$ = Nodes.NewNode(nkDereference, {$1}); }
              ;
exprs         : expr
              | exprs ',' expr                  { $$ = NodeSequence($1, {$3}); }
              ;
expr          : simple
              | simple relop simple             { $$ = Nodes.NewTokenNode(nkOperation, Tok($2), {$1, $3}); }
              | T_START start_kind simple       { $$ = Nodes.NewTokenNode(nkOperation, tkStart, {$2, $3}); }
              ;
relop         : T_EQ | T_NE | T_LT | T_GT | T_LE | T_GE | T_IN | T_LIKE | T_SOUNDS
              ;
start_kind    : T_NOTEBOOK | T_REPORT | T_REPORTSCRIPT | T_DATAENTRY
              ;
simple        : term
              | sign term                       { $$ = Nodes.NewTokenNode(nkOperation, Tok($1), {$2}); }
              | simple addop term               { $$ = Nodes.NewTokenNode(nkOperation, Tok($2), {$1, $3}); }
              | simple '?' simple ':' simple    { $$ = Nodes.NewTokenNode(nkOperation, '?', {$1, $3, $5}); }
              ;
sign          : '+' | '-'
              ;
addop         : '+' | '-' | T_OR
              ;
term          : factor
              | term mulop factor               { $$ = Nodes.NewTokenNode(nkOperation, Tok($2), {$1, $3}); }
              ;
mulop         : '*' | '/' | T_DIV | T_MOD | T_SHL | T_SHR | T_BITOR | T_BITAND | T_XOR | T_AND
              ;
factor        : designator
              | T_NUMBER | T_REAL | T_CONSTANT | T_STRING | T_DATE
              | T_USERID | T_GROUPID | T_LOGIN | T_DBALIAS | T_SERVER | T_DBNAME
              | '[' ']'                         { $$ = Nodes.NewNode(nkArray, {nullptr}); }
              | '[' elements ']'                { $$ = Nodes.NewNode(nkArray, {$2}); }
              | T_NIL
              | T_NULL
              | '@' designator                  { $$ = Nodes.NewNode(nkReference, {$2}); }
              | '(' expr ')'                    { $$ = $2; }
              | T_NOT factor                    { $$ = Nodes.NewTokenNode(nkOperation, tkNot, {$2}); }
              | host_command
              ;
elements      : element
              | elements ',' element            { $$ = NodeSequence($1, {$3}); }
              ;
element       : expr
              | expr T_RANGE expr               { $$ = Nodes.NewNode(nkRange, {$1, $3}); }
              ;
const_expr    : const_simple
              | const_simple const_relop const_simple { $$ = Fold(Tok($2), $1, $3); }
              ;
const_relop   : T_EQ | T_NE | T_LT | T_GT | T_LE | T_GE
              ;
const_simple  : const_term
              | const_simple addop const_term   { $$ = Fold(Tok($2), $1, $3); }
              ;
const_term    : const_unary
              | const_term mulop const_unary    { $$ = Fold(Tok($2), $1, $3); }
              ;
const_unary   : '+' const_unary                 { $$ = $2; }
              | '-' const_unary                 { $$ = Fold('-', $2, nullptr); }
              | const_power
              ;
const_power   : const_primary
              | const_primary T_POWER const_power { $$ = Fold(tkPower, $1, $3); }
              ;
const_primary : T_ID                            { $$ = Undefined($1); }
              | '(' const_expr ')'              { $$ = $2; }
              | literal
              | T_NOT const_primary             { $$ = Fold(tkNot, $2, nullptr); }
              ;
literal       : T_NUMBER | T_CONSTANT | T_REAL | T_STRING | T_DATE | T_NIL | T_NULL
              ;
%%
[Ee][Nn][Uu][Mm]"."{L}({L}|{D})*("."{L}({L}|{D})*)?   { return Enumeration(); }
"$"{H}+                                 { return HexNumber(); }
{D}+                                    { return Decimal(); }
{D}+"."{D}+([Ee][+-]?{D}+)?|{D}+[Ee][+-]?{D}+   { return Real(); }
{L}({L}|{D})*                           { return Identifier(); }
{MONTH}"."{DAY}"."{YEAR}|{MONTH}"/"{DAY}"/"{YEAR}|{MONTH}"-"{DAY}"-"{YEAR}   { return DateLiteral(); }
("'"([^'\x00]|"''")*"'"|"#"{D}+)+       { return StringLiteral(); }
"{"                                     { return Operator(tkBegin, ATTR_KEYWORD); }
"}"                                     { return Operator(tkEnd, ATTR_KEYWORD); }
"=~"                                    { return Operator(tkLike, ATTR_OPERATOR); }
"="                                     { return Operator(tkEqual, ATTR_OPERATOR); }
"<>"                                    { return Operator(tkNotEqual, ATTR_OPERATOR); }
"!="                                    { return Operator(tkNotEqual, ATTR_OPERATOR); }
">="                                    { return Operator(tkGreaterEqual, ATTR_OPERATOR); }
">"                                     { return Operator(tkGreater, ATTR_OPERATOR); }
"<="                                    { return Operator(tkLessEqual, ATTR_OPERATOR); }
"|"                                     { return Operator(tkBitOr, ATTR_OPERATOR); }
"&"                                     { return Operator(tkBitAnd, ATTR_OPERATOR); }
"~"                                     { return Operator(tkSoundsLike, ATTR_OPERATOR); }
":="                                    { return Operator(tkAssign, ATTR_OPERATOR); }
"**"                                    { return Operator(tkPower, ATTR_OPERATOR); }
"||"                                    { return Operator(tkOr, ATTR_OPERATOR); }
"&&"                                    { return Operator(tkAnd, ATTR_OPERATOR); }
"%"                                     { return Operator(tkMod, ATTR_OPERATOR); }
".."                                    { return Operator(tkRange, ATTR_OPERATOR); }
"<<"                                    { return Operator(tkShl, ATTR_OPERATOR); }
">>"                                    { return Operator(tkShr, ATTR_OPERATOR); }
[ \t\f\r\n]                             ;
"//"[^\n]*                              { Lib.LexMarkToken(ATTR_COMMENT); }
^[ \t\f]*"!"[^\n]*                      ;
"(*"                                    { SkipBlockComment(); }
"<!--"                                  { SkipMarkupComment(); }
"@"[1-9]                                { yylval = Nodes.NewName(yytext); return tkId; }
"$"({L}({L}|{D})*)?                     { return Special(); }
"<"                                     { return Operator(tkLess, ATTR_OPERATOR); }
.                                       {
                                          const auto c = static_cast<unsigned char>(yytext[0]);
                                          return Operator(c, c == '.' ? 0 : ATTR_OPERATOR);
                                        }
%%
namespace qv {

int TOvraParser::Operator(int token, std::uint16_t attribute) {
  if (attribute != 0) Lib.LexMarkToken(attribute);
  yylval = Nodes.NewTokenNode(nkToken, token);
  return token;
}

int TOvraParser::Identifier() {
  const std::string& text = Lib.MatchText;
  std::int32_t token = 0;
  if (!KeywordLookup(text, token)) {
    Lib.LexMarkToken(ATTR_IDENTIFIER);
    yylval = Nodes.NewName(LowerCase(text));
    return tkId;
  }
  Lib.LexMarkToken(token == tkException ? ATTR_IDENTIFIER : ATTR_KEYWORD);
  switch (token) {
    case tkSelf:
      Lib.LexMarkToken(ATTR_THIS);
      yylval = Nodes.NewName("self");
      return tkId;
    case tkTrue:
    case tkFalse:
      yylval = Nodes.NewConstant(CONST_BOOLEAN, Variant(token == tkTrue));
      return tkConstant;
    default:
      yylval = Nodes.NewTokenNode(nkToken, token);
      return token;
  }
}

int TOvraParser::Enumeration() {
  Lib.LexMarkToken(ATTR_IDENTIFIER);
  if (Nodes.NoNodes) return tkConstant;
  const std::string text = Lib.MatchText;
  Variant value;
  if (!ResolveEnumeration || !ResolveEnumeration(text, value)) {
    Lib.yyerror("Unable to resolve enumeration " + text);
  }
  yylval = Nodes.NewConstant(CONST_ENUM, value);
  return tkConstant;
}

int TOvraParser::HexNumber() {
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < Lib.MatchText.size(); ++i) {
    const char c = Lib.MatchText[i];
    const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0')
                                    : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    value = (value << 4) + digit;
  }
  Lib.LexMarkToken(ATTR_NUMBER);
  yylval = Nodes.NewConstant(CONST_INTEGER, Variant(static_cast<int>(value)));
  return tkNumber;
}

int TOvraParser::Decimal() {
  int value = 0;
  if (!TryStrToInt(Lib.MatchText, value)) {
    yylval = Nodes.NewTokenNode(nkToken, tkIllegal);
    return tkIllegal;
  }
  Lib.LexMarkToken(ATTR_NUMBER);
  yylval = Nodes.NewConstant(CONST_INTEGER, Variant(value));
  return tkNumber;
}

int TOvraParser::Real() {
  const std::string& text = Lib.MatchText;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    yylval = Nodes.NewTokenNode(nkToken, tkIllegal);
    return tkIllegal;
  }
  Lib.LexMarkToken(ATTR_NUMBER);
  yylval = Nodes.NewConstant(CONST_REAL, Variant(value));
  return tkReal;
}

int TOvraParser::DateLiteral() {
  Lib.LexMarkToken(ATTR_NUMBER);
  if (Nodes.NoNodes) return tkDate;
  TDateTime value = 0;
  try {
    value = DateLiteralValue(Lib.MatchText);
  } catch (const EConvertError& e) {
    Lib.yyerror(e.Message());
  }
  yylval = Nodes.NewConstant(CONST_DATE, Variant(value));
  return tkDate;
}

int TOvraParser::StringLiteral() {
  Lib.LexMarkToken(ATTR_STRING);
  yylval = Nodes.NewConstant(CONST_STRING, Variant(DecodeStringLiteral(Lib.MatchText)));
  return tkStringLiteral;
}

int TOvraParser::Special() {
  const std::string& text = Lib.MatchText;
  if (text == "$") {
    yylval = Nodes.NewName("Result");
    return tkId;
  }
  static const std::pair<const char*, int> specials[] = {
      {"$user_id", tkUserId}, {"$group_id", tkGroupId}, {"$login", tkLogin},
      {"$dbalias", tkDbAlias}, {"$server", tkServer},   {"$dbname", tkDbName},
      {"$today", tkToday},     {"$date", tkToday},      {"$time", tkTime},
      {"$now", tkNow},
  };
  for (const auto& [name, token] : specials) {
    if (SameText(text, name)) {
      Lib.LexMarkToken(ATTR_KEYWORD);
      yylval = Nodes.NewTokenNode(nkSpecial, token);
      return token >= tkToday ? tkDate : token;
    }
  }
  yylval = Nodes.NewTokenNode(nkToken, tkIllegal);
  return tkIllegal;
}

void TOvraParser::SkipBlockComment() {
  Lib.LexMarkToken(ATTR_COMMENT);
  for (;;) {
    char c = Lib.LexGetChar();
    if (c == '\0') {
      Lib.LexUngetChar(c);
      return;
    }
    Lib.LexMarkChar(ATTR_COMMENT);
    if (c != '*') continue;
    c = Lib.LexGetChar();
    if (c == ')') {
      Lib.LexMarkChar(ATTR_COMMENT);
      return;
    }
    Lib.LexUngetChar(c);
  }
}

void TOvraParser::SkipMarkupComment() {
  Lib.LexMarkToken(ATTR_COMMENT);
  for (;;) {
    char c = Lib.LexGetChar();
    if (c == '\0') {
      Lib.LexUngetChar(c);
      return;
    }
    Lib.LexMarkChar(ATTR_COMMENT);
    if (c != '-') continue;
    const char second = Lib.LexGetChar();
    if (second != '-') {
      Lib.LexUngetChar(second);
      continue;
    }
    Lib.LexMarkChar(ATTR_COMMENT);
    const char third = Lib.LexGetChar();
    if (third == '>') {
      Lib.LexMarkChar(ATTR_COMMENT);
      return;
    }
    Lib.LexUngetChar(third);
    Lib.LexUngetChar(second);
  }
}

TNode* TOvraParser::Block(TNode* declarations, TNode* statements, TNode* end) {
  if (Nodes.NoNodes) return nullptr;
  if (statements != nullptr && end != nullptr) {
    end->Kind = nkEndMarker;
    AppendNode(statements, end);
  }
  TNode* block = Nodes.NewNode(nkBlock, {declarations, statements});
  std::int32_t column = 0;
  std::int32_t line = 0;
  Lib.LexLineColumn(column, line);
  block->Line = static_cast<std::uint32_t>(line + 1);
  return block;
}

TNode* TOvraParser::PropSection(TNode* target, TNode* entries) {
  if (Nodes.NoNodes) return nullptr;
  TNode* rest = entries->Next;
  entries->Next = nullptr;
  TNode* section = Nodes.NewNode(nkPropSection, {target, entries});
  section->Next = rest;
  return section;
}

TNode* TOvraParser::BracketType(TNode* name, TNode* constant) {
  if (Nodes.NoNodes) return nullptr;
  const std::string text = name->Value.ToString();
  if (SameText(text, "TDataSet") || SameText(text, "IDataSet") || SameText(text, "DataSet")) {
    return Nodes.NewNode(nkDataSetType, {constant});
  }
  if (SameText(text, "Object")) {
    constant->Value = Variant("~" + constant->Value.ToString());
    return constant;
  }
  Lib.yyerror("This construct is only valid for TDataSet, IDataSet and DataSet.");
}

TNode* TOvraParser::Undefined(TNode* name) {
  if (Nodes.NoNodes) return nullptr;
  Lib.yyerror("Constant '" + name->Value.ToString() + "' was not defined.");
}

TNode* TOvraParser::Fold(int op, TNode* left, TNode* right) {
  if (Nodes.NoNodes) return nullptr;
  const Variant& a = left->Value;
  const Variant b = right != nullptr ? right->Value : Variant();
  Variant value;
  std::int32_t code = CONST_REAL;
  try {
    auto compare = [&](auto accept) {
      const HRESULT order = VariantCompare(a, b);
      code = CONST_BOOLEAN;
      return order == VARCMP_NULL ? Variant::Null() : Variant(accept(order));
    };
    switch (op) {
      case tkEqual: value = compare([](HRESULT o) { return o == VARCMP_EQ; }); break;
      case tkNotEqual: value = compare([](HRESULT o) { return o != VARCMP_EQ; }); break;
      case tkLess: value = compare([](HRESULT o) { return o == VARCMP_LT; }); break;
      case tkGreater: value = compare([](HRESULT o) { return o == VARCMP_GT; }); break;
      case tkLessEqual: value = compare([](HRESULT o) { return o != VARCMP_GT; }); break;
      case tkGreaterEqual: value = compare([](HRESULT o) { return o != VARCMP_LT; }); break;
      case '+': value = a + b; break;
      case '-': value = right != nullptr ? a - b : -a; break;
      case tkOr: value = a | b; code = CONST_BOOLEAN; break;
      case '*': value = a * b; break;
      case '/': value = a / b; break;
      case tkDiv: value = a.Idiv(b); code = CONST_INTEGER; break;
      case tkMod: value = a % b; code = CONST_INTEGER; break;
      case tkShl: value = a.Shl(b); code = CONST_INTEGER; break;
      case tkShr: value = a.Shr(b); code = CONST_INTEGER; break;
      case tkAnd: value = a & b; code = CONST_BOOLEAN; break;
      case tkXor: value = Variant(a.ToInt() ^ b.ToInt()); code = CONST_INTEGER; break;
      case tkBitAnd: value = Variant(a.ToInt() & b.ToInt()); code = CONST_INTEGER; break;
      case tkBitOr: value = Variant(a.ToInt() | b.ToInt()); code = CONST_INTEGER; break;
      case tkPower: value = Variant(std::pow(a.ToDouble(), b.ToDouble())); break;
      case tkNot: value = ~a; code = CONST_BOOLEAN; break;
      default: Lib.yyerror("syntax error");
    }
  } catch (const EYaccException&) {
    throw;
  } catch (const Exception& e) {
    Lib.yyerror(e.Message());
  }
  return Nodes.NewConstant(code, value);
}

}  // namespace qv
