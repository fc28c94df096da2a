create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
insert into details (title, year) values ('New 1', 1), ('New 2', 2), (null, 3)
