// A lexer without a parser: every pattern form the generator offers, each rule returning
// its own number so that the tests can see which rule took which text.
%class TLexForms
%s SPECIAL
%x QUOTED
HEX [0-9A-Fa-f]
%%
%%
"$"{HEX}{1,8}           { return 1; }
[0-9]+/".."             { return 2; }
[0-9]+("."[0-9]+)?      { return 3; }
".."                    { return 4; }
"<->"|"<="|"<"          { return 5; }
^[ \t]*"!".*            { return 6; }
"!"                     { return 7; }
"a\"b"                  { return 8; }
'                       { Lib.LexSetStart(QUOTED); return 9; }
<QUOTED>[^'\n]+         { return 10; }
<QUOTED>'               { Lib.LexSetStart(INITIAL); return 11; }
<SPECIAL>"@"[a-z]+      { return 12; }
[a-z]+                  { return 13; }
"@"                     { return 14; }
"#"{2,3}|"%"{2,}        { return 16; }
end$                    { return 17; }
[ \t\n]+                ;
.                       { return 15; }
