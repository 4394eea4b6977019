/* Served by kivserver in the host and VM tests.  WINDOW holds a known,
   nowhere-zero pattern that the tests overwrite a few bytes at a time
   through the server and read back around each write; sum, twice and main
   give break, finish and step sessions something to show.  Exits with 72. */
__attribute__((aligned(16))) unsigned char window[1025] =
    "!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8](Mr"
    "=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4"
    "Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+P"
    "u@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl"
    "7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c."
    "SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%J"
    "o:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf"
    "1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8]("
    "Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyD"
    "i4Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`"
    "+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\""
    "Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>"
    "c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z"
    "%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8](Mr=b-RwBg2W\"Gl7\\'Lq<a,Qv"
    "Af1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/TyDi4Y$In9^)Ns>c.SxCh3X#Hm8"
    "](Mr=b-RwBg2W\"Gl7\\'Lq<a,QvAf1V!Fk6[&Kp;`+Pu@e0UzEj5Z%Jo:_*Ot?d/T";
int v[4] = {10, 20, 30, 40};

int sum(void)
{
  return v[0] + v[1] + v[2] + v[3];
}

int twice(int x)
{
  int y = x * 2;
  return y;
}

int main(void)
{
  int s = sum();
  s = twice(s);
  return (s + window[0] - window[0]) & 0x7f;
}
