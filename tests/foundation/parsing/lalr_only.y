// Assignments whose left side may be a dereference: LALR(1) but not SLR(1), so a generator
// with SLR lookaheads would report a shift/reduce conflict here and fail the build.
%class TLalrOnly
%value int
%token ID 258
%%
s : l '=' r
  | r
  ;
l : '*' r
  | ID
  ;
r : l
  ;
%%
[a-z]+    { return ID; }
[ \t\n]+  ;
.         { return static_cast<unsigned char>(yytext[0]); }
