// Arithmetic statements with precedence, a dangling else and error recovery: the grammar
// that takes the generator and the run time through the whole chain in the tests.
%class TCalcParser
%value TCalcValue
%header {
#include <string>
#include <vector>

namespace qv {
struct TCalcValue {
  double Number = 0;
  std::string Tree;
};
}  // namespace qv
}
%members {
  // The tree of every statement of the program, in order; "error" for a recovered one.
  std::vector<std::string> Statements;

 private:
  static TCalcValue Binary(char op, const TCalcValue& left, const TCalcValue& right, double number);
}
%token NUMBER 258
%token IF 259 ELSE 260 NAME 261
%nonassoc '<' '>'
%left '+' '-'
%left '*' '/'
%right UMINUS
%right '^'
// if (a) if (b) s else t: the else goes to the inner if (shift).
%expect 1
%x COMMENT
DIGIT [0-9]
%%
program : %empty
        | program stmt                    { Statements.push_back($2.Tree); }
        ;
stmt    : expr ';'
        | IF '(' expr ')' stmt            { $$.Tree = "(if " + $3.Tree + " " + $5.Tree + ")"; }
        | IF '(' expr ')' stmt ELSE stmt  { $$.Tree = "(if " + $3.Tree + " " + $5.Tree + " " + $7.Tree + ")"; }
        | '{' stmts '}'                   { $$.Tree = "{" + $2.Tree + "}"; }
        | error ';'                       { yyerrok(); $$.Tree = "error"; }
        | NAME ';'                        { if ($1.Tree == "accept") yyaccept(); else yyabort(); }
        ;
stmts   : %empty                          { $$.Tree.clear(); }
        | stmts stmt                      { $$.Tree = $1.Tree.empty() ? $2.Tree : $1.Tree + " " + $2.Tree; }
        ;
expr    : expr '+' expr                   { $$ = Binary('+', $1, $3, $1.Number + $3.Number); }
        | expr '-' expr                   { $$ = Binary('-', $1, $3, $1.Number - $3.Number); }
        | expr '*' expr                   { $$ = Binary('*', $1, $3, $1.Number * $3.Number); }
        | expr '/' expr                   {
                                            // A division by zero asks for recovery: the
                                            // statement becomes "error".
                                            if ($3.Number == 0) {
                                              yyerrlab();
                                            } else {
                                              $$ = Binary('/', $1, $3, $1.Number / $3.Number);
                                            }
                                          }
        | expr '^' expr                   { $$ = Binary('^', $1, $3, 0); }
        | expr '<' expr                   { $$ = Binary('<', $1, $3, $1.Number < $3.Number); }
        | expr '>' expr                   { $$ = Binary('>', $1, $3, $1.Number > $3.Number); }
        | '-' expr %prec UMINUS           { $$.Number = -$2.Number; $$.Tree = "(- " + $2.Tree + ")"; }
        | '(' expr ')'                    { $$ = $2; }
        | NUMBER
        ;
%%
{DIGIT}+("."{DIGIT}+)?  { yylval.Number = std::stod(yytext); yylval.Tree = yytext; return NUMBER; }
"if"                    { return IF; }
"else"                  { return ELSE; }
[a-z]+                  { yylval.Tree = yytext; return NAME; }
"/*"                    { Lib.LexSetStart(COMMENT); }
<COMMENT>"*/"           { Lib.LexSetStart(INITIAL); }
<COMMENT>.|\n           ;
^"#".*                  ;
[ \t\n]+                ;
.                       { return static_cast<unsigned char>(yytext[0]); }
%%
namespace qv {

TCalcValue TCalcParser::Binary(char op, const TCalcValue& left, const TCalcValue& right, double number) {
  TCalcValue v;
  v.Number = number;
  v.Tree = std::string("(") + op + " " + left.Tree + " " + right.Tree + ")";
  return v;
}

}  // namespace qv
