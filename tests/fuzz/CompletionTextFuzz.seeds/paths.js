x = Xml.createReader(s);
/* a
 b */ y = x; // c
y.tag